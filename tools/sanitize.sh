#!/usr/bin/env bash
# Builds with clang and one sanitizer, then runs tests under it:
#
#   bash tools/sanitize.sh address|thread|realtime [ctest arguments]
#
# address is AddressSanitizer with UndefinedBehaviorSanitizer, thread is ThreadSanitizer,
# realtime is RealtimeSanitizer (processBlock checked as nonblocking). The build goes to
# build-san-<mode>; without ctest arguments the unit tests run. Every finding stops its test
# with a stack and makes the script exit non-zero. T604_STRESS_SECONDS sets how long each
# stress test runs (10 s here unless set).
set -euo pipefail
T604_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$T604_ROOT/tools/setup.sh"

mode=${1:-}
case "$mode" in
    address|thread|realtime) shift ;;
    *)
        echo "usage: bash tools/sanitize.sh address|thread|realtime [ctest arguments]" >&2
        exit 2
        ;;
esac

T604_PACKAGES+=(clang-22 libclang-rt-22-dev)
t604_setup

BUILD_DIR=${T604_SAN_BUILD_DIR:-$T604_ROOT/build-san-$mode}
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$T604_ROOT}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
cmake -S "$T604_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DT604_SANITIZER="$mode"
# T604_SAN_TARGETS (space-separated) builds only those targets, e.g. t604_tests.
targets=()
for t in ${T604_SAN_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j "$(t604_jobs)" "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$T604_ROOT/tools/ubsan.supp}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
export RTSAN_OPTIONS=${RTSAN_OPTIONS:-halt_on_error=1}
export T604_STRESS_SECONDS=${T604_STRESS_SECONDS:-10}

[ $# -gt 0 ] || set -- -L unit
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(t604_jobs)" "$@"
