#!/usr/bin/env bash
# make bench-pair: a 2 x 12-megapixel pair to 12 views on 8 and on 2 cores (taskset), the
# alignment, the disparity and the views timed apart, each run's peak memory (GNU time), and
# OpenCV's SGBM alone with the same settings beside it as the anchor.
set -euo pipefail
build=${1:-build-bench}
bench="$build/bench/trelmo-pair-bench"
dir="$build/pair-bench"
[ -f "$dir/left.jpg" ] || "$bench" make "$dir"
for cores in 8 2; do
    cpus="0-$((cores - 1))"
    echo "== $cores cores (taskset -c $cpus)"
    for mode in run sgbm sgbm-reduced; do
        /usr/bin/time -f "  peak memory %M KB, wall %e s" taskset -c "$cpus" "$bench" "$mode" "$dir"
    done
done
