#!/usr/bin/env bash
# Runs trelmo-batch on the sample sequence in examples/ and says where the print file and its
# preview (the views and the sweep animation) are; then makes views from one picture and its
# depth map (drawn by examples/make_depth_sample.py) with trelmo-views, and a print and its
# preview of them.
#   bash scripts/demo.sh BUILD_DIR
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in
    /*) ;;
    *) build="$root/$build" ;;
esac
exe="$build/trelmo-batch"
if [ ! -x "$exe" ]; then
    echo "demo: $exe not found; build first (make build)" >&2
    exit 1
fi

mkdir -p "$root/out"
output="$root/out/demo-print.tif"
preview="$root/out/demo-preview"
"$exe" --preview "$preview" "$root/examples/job.txt" "$root/examples" "$output"

echo "Print file written: $output"
echo "  size: $(du -h "$output" | cut -f1)"
if command -v tiffinfo >/dev/null 2>&1; then
    tiffinfo "$output" 2>/dev/null | grep -E "Image Width|Resolution|Bits/Sample|Samples/Pixel" |
        sed 's/^ */  /'
fi
echo "Preview animation written: $preview/sweep.webp (open it in a browser)"
echo "  views: $preview/view-01.png ... ; the window: $build/trelmo-preview examples/job.txt $output"

# From one photo to a print: the sample picture and its depth map, the views, the print.
sample="$root/out/depth-sample"
views="$root/out/demo-views"
views_print="$root/out/demo-views-print.tif"
views_preview="$root/out/demo-views-preview"
python3 "$root/examples/make_depth_sample.py" "$sample"
rm -rf "$views"  # the demo's own views of an earlier run: trelmo-views never overwrites
"$build/trelmo-views" --job "$root/examples/job.txt" --depth "$sample/depth.png" \
    "$sample/picture.png" "$views"
"$exe" --quiet --preview "$views_preview" "$root/examples/job.txt" "$views" "$views_print"
echo "Views from one picture: $views (picture and depth map in $sample)"
echo "  their print: $views_print; its preview animation: $views_preview/sweep.webp"
