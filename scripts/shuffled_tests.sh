#!/usr/bin/env bash
# Runs every test program once more as one process, its tests in a shuffled order, so that a
# test that passes only after (or without) another fails here; ctest runs each test in a
# process of its own and hides that. The programs and their filters come from the build's
# tests/suites.txt (written by tests/CMakeLists.txt); those that need an X server run on an
# Xvfb of their own. Each run's seed is printed: `PROGRAM --gtest_shuffle
# --gtest_random_seed=SEED --gtest_filter=...` repeats it.
#   scripts/shuffled_tests.sh [BUILD [JOBS [SEED]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-2}
seed=${3:-$((RANDOM % 99999 + 1))}
limit=${SHUFFLED_TEST_SECONDS:-300}  # per program; each takes seconds when all is well
suites="$build/tests/suites.txt"
[ -f "$suites" ] || { echo "shuffled_tests: no $suites: build the tests first" >&2; exit 1; }
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One program's run: "display|program|filter" from the list; its output in the log folder.
run_one() {
    local display program filter log started status
    IFS='|' read -r display program filter <<<"$1"
    log="$logs/$program-$display.log"
    started=$SECONDS
    local -a command=(timeout "$limit" "$build/tests/$program" --gtest_shuffle "--gtest_random_seed=$seed")
    [ -n "$filter" ] && command+=("--gtest_filter=$filter")
    set +e
    if [ "$display" = xvfb ]; then
        tests/tools/with_xvfb.sh "${command[@]}" >"$log" 2>&1
    else
        QT_QPA_PLATFORM=offscreen "${command[@]}" >"$log" 2>&1
    fi
    status=$?
    set -e
    if [ "$status" -eq 0 ]; then
        echo "shuffled: $program ($display) passed in $((SECONDS - started)) s"
    elif [ "$status" -eq 124 ]; then
        echo "shuffled: $program ($display) did not end within $limit s (seed $seed); the last" \
            "test started:"
        grep '^\[ RUN' "$log" | tail -1
        return 1
    else
        echo "shuffled: $program ($display) FAILED (status $status, seed $seed):"
        if grep -q '^\[  FAILED  \]' "$log"; then
            grep '^\[  FAILED  \]' "$log" | sort -u | head -20
        else
            tail -20 "$log"
        fi
        return 1
    fi
}
export -f run_one
export build seed logs limit

echo "shuffled: one process per test program, seed $seed"
grep -v '^$' "$suites" | xargs -d '\n' -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}
