#!/usr/bin/env bash
# Builds the plug-in in Release and installs the VST3 bundle into ~/.vst3.
set -euo pipefail
T604_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$T604_ROOT/tools/setup.sh"
t604_setup
BUILD_DIR=${T604_BUILD_DIR:-$T604_ROOT/build}
t604_configure_and_build "$BUILD_DIR"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/T604 ZLT Tape.vst3"
cp -R "$BUILD_DIR/T604ZLTTape_artefacts/Release/VST3/T604 ZLT Tape.vst3" "$HOME/.vst3/"
echo "Installed: $HOME/.vst3/T604 ZLT Tape.vst3"
