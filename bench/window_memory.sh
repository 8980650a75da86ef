#!/usr/bin/env bash
# The large job's peak memory in the window program and in trelmo-batch, and whether their
# prints are the same bytes. The window runs offscreen with its dialogs answered by
# trelmo-window-bench; both run under /usr/bin/time -v on the same cores.
#
#   bench/window_memory.sh BUILD_DIR [WORK_DIR]     (BUILD_DIR built with TRELMO_BUILD_BENCH=ON)
set -euo pipefail

build=${1:?usage: window_memory.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/trelmo-window-bench}
cores=${CORES:-8}
mkdir -p "$work"
cpus="0-$((cores - 1))"

"$build/bench/trelmo-bench" --work "$work" --child views
rm -rf "$work/user" "$work/batch.tif" "$work/window.tif"
mkdir -p "$work/user"

peak() {  # the "Maximum resident set size" line of a time -v report, in GiB
    awk -F': ' '/Maximum resident set size/ { printf "%.2f GiB", $2 / 1048576 }' "$1"
}

echo "== trelmo-batch, large job, $cores cores"
taskset -c "$cpus" /usr/bin/time -v -o "$work/batch.time" \
    "$build/trelmo-batch" --quiet "$work/large-job.txt" "$work/views" "$work/batch.tif"
echo "   peak $(peak "$work/batch.time"), $(grep 'Elapsed' "$work/batch.time" | sed 's/.*: //') elapsed"

echo "== trelmo (window, offscreen), large job, $cores cores"
QT_QPA_PLATFORM=offscreen taskset -c "$cpus" /usr/bin/time -v -o "$work/window.time" \
    "$build/bench/trelmo-window-bench" "$work/large-job.txt" "$work/views" "$work/window.tif" \
    "$work/user" 2>"$work/window.log" >/dev/null
echo "   peak $(peak "$work/window.time"), $(grep 'Elapsed' "$work/window.time" | sed 's/.*: //') elapsed"

if cmp -s "$work/batch.tif" "$work/window.tif"; then
    echo "== the prints are the same bytes ($(stat -c %s "$work/batch.tif") bytes)"
else
    echo "== the prints DIFFER" >&2
    exit 1
fi
awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/batch.time" "$work/window.time" |
    { read -r b; read -r w; awk -v b="$b" -v w="$w" 'BEGIN { printf "   window / batch: %.2fx\n", w / b }'; }
rm -f "$work/batch.tif" "$work/window.tif"
