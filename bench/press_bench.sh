#!/usr/bin/env bash
# The large job made ready for the press (--bleed 3 --marks --slug) against the plain large
# job, side by side: wall time and peak resident memory of trelmo-batch on the same cores,
# each run ROUNDS times (default 3) in turns (the best is kept), and the output's size. The views
# are the benchmark's 12 JPEGs cropped to 2000 x 1000 (jpegtran, lossless): at 2:1 the picture
# covers the 1000 x 500 mm trim of the 1006 x 506 mm bleed box, which 4:3 views would not (the
# bleed run would refuse them). Both runs read the same views.
#
#   bench/press_bench.sh BUILD_DIR [WORK_DIR]     (BUILD_DIR built with TRELMO_BUILD_BENCH=ON)
set -euo pipefail

build=${1:?usage: press_bench.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/trelmo-press-bench}
cores=${CORES:-8}
rounds=${ROUNDS:-3}
mkdir -p "$work"
cpus="0-$((cores - 1))"

"$build/bench/trelmo-bench" --work "$work" --child views
mkdir -p "$work/views-2to1"
for f in "$work"/views/*.jpg; do
    jpegtran -copy none -crop 2000x1000+0+240 -outfile "$work/views-2to1/$(basename "$f")" "$f"
done

run() {  # NAME [OPTIONS...]: one run of the large job; prints "seconds peak_kib bytes"
    local name=$1
    shift
    rm -f "$work/$name.tif"
    SOURCE_DATE_EPOCH=1700000000 taskset -c "$cpus" /usr/bin/time -f '%e %M' -o "$work/$name.time" \
        "$build/trelmo-batch" --quiet "$@" "$work/large-job.txt" "$work/views-2to1" \
        "$work/$name.tif" >"$work/$name.out"
    echo "$(cat "$work/$name.time") $(stat -c %s "$work/$name.tif")"
    rm -f "$work/$name.tif"
}

echo "== large job, $cores cores (taskset -c $cpus), $rounds rounds in turns"
best_plain="" best_press=""
for round in $(seq "$rounds"); do
    # In turns, the first of a round alternating: each run follows the other's file removal.
    if ((round % 2)); then
        p=$(run plain)
        q=$(run press --bleed 3 --marks --slug)
    else
        q=$(run press --bleed 3 --marks --slug)
        p=$(run plain)
    fi
    echo "   round $round: plain $p; press $q   (seconds, peak KiB, bytes)"
    best_plain=$(printf '%s\n%s\n' "$best_plain" "$p" | awk 'NF' | sort -n | head -1)
    best_press=$(printf '%s\n%s\n' "$best_press" "$q" | awk 'NF' | sort -n | head -1)
done
sed 's/^/   /' "$work/press.out"
awk -v p="$best_plain" -v q="$best_press" 'BEGIN {
    split(p, a, " "); split(q, b, " ");
    printf "   plain:                        %7.2f s  peak %6.0f MiB  %6.2f GB out\n", a[1], a[2] / 1024, a[3] / 1e9;
    printf "   --bleed 3 --marks --slug:     %7.2f s  peak %6.0f MiB  %6.2f GB out\n", b[1], b[2] / 1024, b[3] / 1e9;
    printf "   press / plain: time %.3fx, peak memory %.3fx, output bytes %.3fx; time per byte %.3fx\n",
        b[1] / a[1], b[2] / a[2], b[3] / a[3], (b[1] / b[3]) / (a[1] / a[3]);
    bad = (b[2] / a[2] > 1.05) || (b[1] / a[1] > 1.05);
    printf "   bar 1.05x on time and memory: %s\n", bad ? "NOT MET" : "met";
}'
