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
