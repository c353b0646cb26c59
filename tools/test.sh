#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
set -euo pipefail
T604_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$T604_ROOT/tools/setup.sh"
t604_setup
BUILD_DIR=${T604_BUILD_DIR:-$T604_ROOT/build}
t604_configure_and_build "$BUILD_DIR"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(t604_jobs)" "$@"

# CI step: a short run of the multi-thread stress tests in the AddressSanitizer build
# (clang, build-san-address). T604_SANITIZER_STEP=0 leaves it out.
if [ "${T604_SANITIZER_STEP:-1}" != 0 ]; then
    sanitizer_log="$BUILD_DIR/sanitizer-stress.log"
    echo "Stress tests under AddressSanitizer (log: $sanitizer_log)"
    if T604_SAN_TARGETS=t604_tests T604_STRESS_SECONDS="${T604_CI_STRESS_SECONDS:-5}" \
        bash "$T604_ROOT/tools/sanitize.sh" address -R '^ProcessorStress\.' > "$sanitizer_log" 2>&1; then
        echo "AddressSanitizer stress: passed"
    else
        tail -n 200 "$sanitizer_log"
        echo "AddressSanitizer stress: FAILED (log: $sanitizer_log)" >&2
        exit 1
    fi
fi

# CI step: a few seconds of each fuzz target on its seed corpus (tools/fuzz.sh, build-fuzz).
# T604_FUZZ_STEP=0 leaves it out.
if [ "${T604_FUZZ_STEP:-1}" != 0 ]; then
    fuzz_log="$BUILD_DIR/fuzz.log"
    echo "Fuzz targets, ${T604_CI_FUZZ_SECONDS:-5} s each (log: $fuzz_log)"
    if bash "$T604_ROOT/tools/fuzz.sh" "${T604_CI_FUZZ_SECONDS:-5}" > "$fuzz_log" 2>&1; then
        grep '^fuzz ' "$fuzz_log"
        echo "Fuzz targets: no finding"
    else
        tail -n 120 "$fuzz_log"
        echo "Fuzz targets: FINDING (log: $fuzz_log)" >&2
        exit 1
    fi
fi
