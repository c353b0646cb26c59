#!/usr/bin/env bash
# Repaints the embedded art and the review images (contact sheet and page previews) into
# build/art/ (or $T604_BUILD_DIR/art). The normal build does the same on its own.
set -euo pipefail
T604_ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${T604_BUILD_DIR:-$T604_ROOT/build}
FONT=${T604_FONT_FILE:-/usr/share/fonts/opentype/inter/InterDisplay-Medium.otf}
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$T604_ROOT}"
cmake -S "$T604_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target T604AssetPainter -j "${T604_JOBS:-4}"
"$BUILD_DIR/T604AssetPainter" --out "$BUILD_DIR/art" --font "$FONT" --contact-sheet "$BUILD_DIR/art/contact_sheet.png"
echo "Art in $BUILD_DIR/art; contact sheet: $BUILD_DIR/art/contact_sheet.png (previews: preview_*.png)"
