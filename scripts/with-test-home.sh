#!/usr/bin/env bash
# Runs a test in a home of its own. vlo_add_qtest points HOME and the XDG folders into
# VLO_TEST_HOME (a folder under <build>/test-homes/); each run gets a new, empty folder there in
# their place, so no run reads what the user or an earlier run left, and runs of one test can go
# side by side. The folder goes when the test passes and stays for a look when it fails.
# VLO_TEST_ARGS (one argument a line) is appended to the command: scripts/stress-tests.sh uses it
# to run chosen test functions or rows.
set -uo pipefail

base="${VLO_TEST_HOME:-}"
case "$base" in
*/test-homes/?*) ;;
*)
    echo "with-test-home: VLO_TEST_HOME is not a folder under test-homes/: '$base'" >&2
    exit 2
    ;;
esac
mkdir -p -- "$base" || exit 2
run="$(mktemp -d "$base/run.XXXXXX")" || exit 2
for var in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME; do
    value="${!var:-}"
    # A HOME that the test's own environment chose elsewhere stays.
    case "$value" in
    "$base"/*) export "$var=$run/${value#"$base"/}" ;;
    esac
    mkdir -p -- "${!var}" || exit 2
done

extra=()
if [ -n "${VLO_TEST_ARGS:-}" ]; then
    mapfile -t extra <<<"$VLO_TEST_ARGS"
fi
unset VLO_TEST_ARGS
"$@" "${extra[@]}"
status=$?
[ "$status" -eq 0 ] && rm -rf -- "$run"
exit "$status"
