#!/usr/bin/env bash
# Screenshots of the main window's two views, for the documentation: the sample outlines are loaded
# through the window's own commands, off screen, and each page is saved as a PNG file.
#
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]      (defaults: build, docs)
#
# Writes OUT_DIR/polygones.png ("Polygones SHP") and OUT_DIR/structure.png ("Structure Orvane").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs}
tests=$build/bin/tessarel_ui_tests
if [ ! -x "$tests" ]; then
  echo "screenshots.sh: $tests not found; build first (cmake --build $build)" >&2
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
TESSAREL_SCREENSHOTS=$out QT_QPA_PLATFORM=offscreen \
  "$tests" --gtest_filter='MainWindow.SampleOutlinesShowOnBothPages' --gtest_brief=1
ls -l "$out/polygones.png" "$out/structure.png"
