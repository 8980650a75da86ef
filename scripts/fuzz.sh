#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60) from the seed corpus in fuzz/corpus. Findings land in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRELMO_BUILD_FUZZ=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
targets=(fuzz_image_decode fuzz_image_probe fuzz_job_file fuzz_paths_file fuzz_number_text
    fuzz_decimal_range fuzz_depth_map fuzz_layer_file)
# The view maker's seeds are made by a script: depth maps of every grey format, layer files.
python3 fuzz/make_views_corpus.py fuzz/corpus
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
mkdir -p "$build/findings"
status=0
for t in "${targets[@]}"; do
    case $t in
        fuzz_image_*) seeds=fuzz/corpus/image ;;
        fuzz_job_file) seeds=fuzz/corpus/job_file ;;
        fuzz_paths_file) seeds=fuzz/corpus/paths_file ;;
        fuzz_number_text) seeds=fuzz/corpus/number_text ;;
        fuzz_decimal_range) seeds=fuzz/corpus/decimal_range ;;
        fuzz_depth_map) seeds=fuzz/corpus/depth_map ;;
        fuzz_layer_file) seeds=fuzz/corpus/layer_file ;;
    esac
    work="$build/corpus/$t"
    mkdir -p "$work"
    echo "== $t for ${seconds}s"
    if ! ASAN_OPTIONS=allocator_may_return_null=1:${ASAN_OPTIONS:-} "$build/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=4096 -malloc_limit_mb=8192 \
        -artifact_prefix="$build/findings/$t-" -print_final_stats=1 "$work" "$seeds" 2>"$build/$t.log"; then
        echo "   finding: see $build/$t.log and $build/findings/"
        status=1
    else
        tail -n 3 "$build/$t.log" | sed 's/^/   /'
    fi
done
exit $status
