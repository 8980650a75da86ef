#!/usr/bin/env bash
# Makes the workshop window's screenshots for the README: runs the screenshot test of the
# workshop tests (each step after a user's work on the project's own samples) and keeps its
# pictures in docs/screenshots/. Uses Xvfb when it is installed, else Qt's offscreen platform.
#   scripts/workshop_screenshots.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target test_workshop -j "$(nproc)" >/dev/null
mkdir -p "$root/docs/screenshots"
run=("$build/tests/test_workshop" --gtest_filter='Screenshots.*')
if command -v xvfb-run >/dev/null 2>&1; then
    TRELMO_SCREENSHOTS="$root/docs/screenshots" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
else
    TRELMO_SCREENSHOTS="$root/docs/screenshots" QT_QPA_PLATFORM=offscreen "${run[@]}"
fi
echo "Screenshots in $root/docs/screenshots"
