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
