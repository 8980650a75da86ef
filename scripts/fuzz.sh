#!/usr/bin/env bash
# Builds the libFuzzer targets in a clang sanitizer build (every library of the project
# instrumented for coverage) and runs each for the given number of seconds (default 60), from
# the seeds in fuzz/corpus and those that fuzz_seeds writes. A short pass (scripts/fuzz.sh 5)
# keeps the fuzz build from rotting in CI. Findings land in build-fuzz/findings; the corpus
# each target grows stays in build-fuzz/corpus for the next run. FUZZ_JOBS targets run at
# once (default 1). Prints each target's coverage at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD:-build-fuzz}
# A build of its own leaves the unit tests out; FUZZ_BUILD may name the clang sanitizer build
# that CI makes anyway (its tests stay in).
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DTRELMO_SANITIZE=ON -DTRELMO_BUILD_FUZZ=ON >/dev/null
else
    cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTRELMO_SANITIZE=ON -DTRELMO_BUILD_FUZZ=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
fi
targets=(fuzz_image_decode fuzz_image_probe fuzz_oriented_decode fuzz_exif_orientation
    fuzz_mpo_index fuzz_colour_profile fuzz_colour_files fuzz_streaming_fit fuzz_print_reader fuzz_pitch_range
    fuzz_job_file fuzz_paths_file fuzz_number_text fuzz_decimal_range fuzz_depth_map
    fuzz_layer_file fuzz_views_options fuzz_align_options fuzz_disparity)
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}" --target "${targets[@]}" fuzz_seeds
rm -rf "$build/seeds"
"$build/fuzz/fuzz_seeds" "$build/seeds"
# The view maker's seeds are made by a script: depth maps of every grey format, layer files.
python3 fuzz/make_views_corpus.py "$build/seeds"
mkdir -p "$build/findings"

seeds_of() {
    case $1 in
        fuzz_image_decode | fuzz_image_probe) echo fuzz/corpus/image ;;
        fuzz_oriented_decode) echo fuzz/corpus/image "$build/seeds/oriented_decode" ;;
        fuzz_streaming_fit) echo fuzz/corpus/streaming_fit "$build/seeds/streaming_fit" ;;
        fuzz_mpo_index) echo fuzz/corpus/mpo ;;
        fuzz_exif_orientation) echo "$build/seeds/exif_orientation" ;;
        fuzz_colour_profile) echo fuzz/corpus/colour_profile "$build/seeds/colour_profile" ;;
        fuzz_colour_files) echo fuzz/corpus/colour_files "$build/seeds/colour_files" ;;
        fuzz_print_reader) echo fuzz/corpus/print_reader "$build/seeds/print_reader" ;;
        fuzz_pitch_range) echo fuzz/corpus/pitch_range "$build/seeds/pitch_range" ;;
        fuzz_job_file) echo fuzz/corpus/job_file ;;
        fuzz_paths_file) echo fuzz/corpus/paths_file ;;
        fuzz_number_text) echo fuzz/corpus/number_text ;;
        fuzz_decimal_range) echo fuzz/corpus/decimal_range ;;
        fuzz_depth_map) echo fuzz/corpus/depth_map "$build/seeds/depth_map" ;;
        fuzz_layer_file) echo fuzz/corpus/layer_file "$build/seeds/layer_file" ;;
        fuzz_views_options) echo fuzz/corpus/views_options ;;
        fuzz_disparity) echo fuzz/corpus/disparity ;;
        fuzz_align_options) echo fuzz/corpus/align_options ;;
    esac
}

run_one() {
    local t=$1 work="$build/corpus/$1" seeds=() rc=0
    mkdir -p "$work"
    for s in $(seeds_of "$t"); do
        if [ -d "$s" ]; then seeds+=("$s"); fi
    done
    ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:${ASAN_OPTIONS:-} \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 \
        -timeout=30 -artifact_prefix="$build/findings/$t-" -print_final_stats=1 \
        "$work" "${seeds[@]}" >"$build/$t.log" 2>&1 || rc=$?
    echo "$rc" >"$build/$t.status"
}

for t in "${targets[@]}"; do
    run_one "$t" &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
done
wait
status=0
for t in "${targets[@]}"; do
    line=$(grep -E '^#[0-9]+[[:space:]].*cov: ' "$build/$t.log" | tail -n 1 || true)
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$line")
    corpus=$(sed -nE 's/.* corp: ([0-9]+)\/.*/\1/p' <<<"$line")
    verdict=ok
    if [ "$(cat "$build/$t.status")" != 0 ]; then
        verdict="FINDING: see $build/$t.log and $build/findings/"
        status=1
    fi
    printf '%-24s cov %6s  corpus %5s  %s\n' "$t" "${cov:-?}" "${corpus:-?}" "$verdict"
done
exit $status
