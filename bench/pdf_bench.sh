#!/usr/bin/env bash
# The large job as a PDF/X print against the same job as a TIFF print, side by side, on 8 and
# on 2 cores (taskset): elapsed time and peak resident memory of trelmo-batch for each, and
# their ratios (the PDF's bars: memory within 1.2 x, time within 1.5 x on 8 cores). The PDF's
# samples are Flate-compressed at zlib level 1 with the PNG Up predictor; the TIFF is
# uncompressed. Each output is removed after its run.
#
#   bench/pdf_bench.sh BUILD_DIR [WORK_DIR]     (BUILD_DIR built with TRELMO_BUILD_BENCH=ON)
set -euo pipefail

build=${1:?usage: pdf_bench.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/trelmo-pdf-bench}
mkdir -p "$work"
"$build/bench/trelmo-bench" --work "$work" --child views

run() {  # cores, output: "seconds peak_kib bytes"
    local cpus="0-$(($1 - 1))"
    taskset -c "$cpus" /usr/bin/time -f "%e %M" -o "$work/run.time" \
        "$build/trelmo-batch" --quiet "$work/large-job.txt" "$work/views" "$2" >/dev/null \
        2>>"$work/runs.log"
    echo "$(cat "$work/run.time") $(stat -c %s "$2")"
}

printf "large job (%s): TIFF uncompressed, PDF/X-4 Flate (zlib level 1, PNG Up predictor)\n" \
    "$(head -c 200 "$work/large-job.txt" | tr '\n' ' ')"
printf "%-6s %-5s %10s %12s %12s\n" cores file "time s" "peak MiB" "size GB"
for cores in 8 2; do
    read -r tt tm ts < <(run "$cores" "$work/large.tif")
    rm -f "$work/large.tif"
    read -r pt pm ps < <(run "$cores" "$work/large.pdf")
    if [ "$cores" = 8 ]; then
        pdfinfo -box "$work/large.pdf" | grep -E "Page size|MediaBox|TrimBox|PDF subtype" | sed 's/^/       /'
    fi
    rm -f "$work/large.pdf"
    for row in "TIFF $tt $tm $ts" "PDF $pt $pm $ps"; do
        set -- $row
        printf "%-6s %-5s %10.2f %12.1f %12.2f\n" "$cores" "$1" "$2" "$(echo "$3 / 1024" | bc -l)" \
            "$(echo "$4 / 1000000000" | bc -l)"
    done
    awk -v c="$cores" -v tt="$tt" -v pt="$pt" -v tm="$tm" -v pm="$pm" 'BEGIN {
        printf "%-6s PDF / TIFF: time %.2fx%s, peak memory %.2fx (bar 1.2x: %s)\n", c, pt / tt,
            c == 8 ? sprintf(" (bar 1.5x: %s)", pt / tt <= 1.5 ? "met" : "NOT MET") : "",
            pm / tm, pm / tm <= 1.2 ? "met" : "NOT MET" }'
done
