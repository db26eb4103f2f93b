#!/usr/bin/env bash
# Runs chosen test programs N times each beside K busy loops, the way CTest runs them (own home,
# platform, time limit), and prints each program's failures and slowest run. Logs of failed runs
# stay in the log folder.
#
#   scripts/stress-tests.sh [-n runs] [-k busy-loops] [-b build-folder] [-l log-folder]
#                           <test>... [-- <arguments for every test program>]
#
#   scripts/stress-tests.sh -n 50 -k 8 tst_videoexport
#   scripts/stress-tests.sh -n 50 tst_videoexport -- 'playerAsksForTheFile:opened on 3000 files'
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=10
loops=$(nproc)
build="${VLO_BUILD_DIR:-$top/build}"
logs=""

usage() {
    sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
while getopts "n:k:b:l:h" option; do
    case "$option" in
    n) runs="$OPTARG" ;;
    k) loops="$OPTARG" ;;
    b) build="$OPTARG" ;;
    l) logs="$OPTARG" ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
tests=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    tests+=("$1")
    shift
done
[ $# -gt 0 ] && shift
[ ${#tests[@]} -gt 0 ] || usage
build="$(cd "$build" && pwd)"
logs="${logs:-$build/stress-logs}"
mkdir -p "$logs"

for test in "${tests[@]}"; do
    if ! ctest --test-dir "$build" -N -R "^${test}\$" | grep -q "Total Tests: 1$"; then
        echo "stress-tests: no test named $test in $build" >&2
        exit 2
    fi
done

# One argument a line for scripts/with-test-env.sh.
test_args=""
if [ $# -gt 0 ]; then
    test_args="$(printf '%s\n' "$@")"
fi

busy=()
stop_busy() {
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_busy EXIT
trap 'exit 130' INT TERM
for _ in $(seq 1 "$loops"); do
    (while :; do :; done) &
    busy+=($!)
done

summary=()
for test in "${tests[@]}"; do
    failed=0
    slowest=0
    for run in $(seq 1 "$runs"); do
        log="$logs/$test-$run.log"
        start=$(date +%s%N)
        if VLO_TEST_ARGS="$test_args" ctest --test-dir "$build" -R "^${test}\$" --output-on-failure \
            >"$log" 2>&1; then
            rm -f "$log"
            result=passed
        else
            failed=$((failed + 1))
            result="FAILED (log: $log)"
        fi
        ms=$((($(date +%s%N) - start) / 1000000))
        [ "$ms" -gt "$slowest" ] && slowest=$ms
        printf '%s run %d/%d: %s, %d.%03d s\n' "$test" "$run" "$runs" "$result" $((ms / 1000)) $((ms % 1000))
    done
    summary+=("$(printf '%-32s %5d %7d %9d.%03d s' "$test" "$runs" "$failed" $((slowest / 1000)) \
        $((slowest % 1000)))")
done

echo
printf '%-32s %5s %7s %13s   (beside %d busy loops)\n' program runs failed slowest "$loops"
printf '%s\n' "${summary[@]}"
