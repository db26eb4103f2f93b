#!/usr/bin/env bash
# Runs a test in a home of its own: empties VLO_TEST_HOME (set by vlo_add_qtest, a folder under
# <build>/test-homes/), makes the HOME and XDG folders the test's environment names, then runs
# the command. Each run starts from empty settings, whatever the user or an earlier run left.
# VLO_TEST_ARGS (one argument a line) is appended to the command: scripts/stress-tests.sh uses it
# to run chosen test functions or rows.
set -euo pipefail

case "${VLO_TEST_HOME:-}" in
*/test-homes/?*) ;;
*)
    echo "with-test-home: VLO_TEST_HOME is not a folder under test-homes/: '${VLO_TEST_HOME:-}'" >&2
    exit 2
    ;;
esac
rm -rf -- "$VLO_TEST_HOME"
mkdir -p -- "$VLO_TEST_HOME" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

if [ -n "${VLO_TEST_ARGS:-}" ]; then
    mapfile -t extra <<<"$VLO_TEST_ARGS"
    unset VLO_TEST_ARGS
    exec "$@" "${extra[@]}"
fi
exec "$@"
