#!/usr/bin/env bash
# Fuzzes the state and preset readers with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang-22), in build-fuzz:
#   bash tools/fuzz.sh [seconds-per-target]      (default 60; the targets run side by side)
# Each target starts from a seed corpus that the plug-in's own code writes, plus what earlier
# runs found (build-fuzz/corpus). Exits non-zero on a finding; the input that caused it is
# left in build-fuzz/findings/<target>/ and is replayed with ./build-fuzz/t604_fuzz_<target> FILE.
set -euo pipefail
T604_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$T604_ROOT/tools/setup.sh"
T604_PACKAGES+=(clang-22 libclang-rt-22-dev)
t604_setup

SECONDS_PER_TARGET=${1:-60}
BUILD_DIR=${T604_FUZZ_BUILD_DIR:-$T604_ROOT/build-fuzz}
TARGETS=(state state_text preset_file)

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "$BUILD_DIR")" && pwd)}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
mkdir -p "$BUILD_DIR"
cmake -S "$T604_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DT604_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 > "$BUILD_DIR/configure.log" 2>&1 \
    || { cat "$BUILD_DIR/configure.log"; exit 1; }
cmake --build "$BUILD_DIR" --target t604_fuzz -j "$(t604_jobs)"

cd "$BUILD_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
./t604_fuzz_seeds seeds

pids=()
for target in "${TARGETS[@]}"; do
    mkdir -p "corpus/$target" "findings/$target"
    ./t604_fuzz_$target -dict="$T604_ROOT/tools/Fuzz/state.dict" -max_total_time="$SECONDS_PER_TARGET" \
        -max_len=8192 -timeout=10 -print_final_stats=1 -artifact_prefix="findings/$target/" \
        "corpus/$target" "seeds/$target" > "fuzz-$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!TARGETS[@]}"; do
    target=${TARGETS[$i]}
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "fuzz-$target.log" | tail -n 1)
        echo "fuzz $target: ${runs:-?} runs in ${SECONDS_PER_TARGET} s, no finding"
    else
        failed=1
        tail -n 60 "fuzz-$target.log"
        echo "fuzz $target: FINDING (log: $BUILD_DIR/fuzz-$target.log, input: $BUILD_DIR/findings/$target/)" >&2
    fi
done
exit "$failed"
