#!/usr/bin/env bash
# Runs a test in an environment of its own making, so that nothing of the caller's environment
# (DISPLAY, HOME, the locale, Qt's settings) decides a result. The test gets:
#   - of the caller's environment, PATH and the sanitizers' options only;
#   - the variables its own ENVIRONMENT sets, named in VLO_TEST_ENV by vlo_add_test_command;
#   - a new, empty HOME and XDG configuration, data and cache folder for each run, in a folder
#     under VLO_TEST_HOME (<build>/test-homes/<test>/), so no run reads what the user or an
#     earlier run left, and runs of one test can go side by side. The folder goes when the test
#     passes and stays for a look when it fails;
#   - a temporary folder (TMPDIR) and a runtime folder (XDG_RUNTIME_DIR) of the run's own, readable
#     by the user only, in /tmp/vlo-test.XXXXXX (linked from the run's folder as "private"), so that
#     tests that run side by side share neither /tmp nor Qt's /tmp/runtime-<user>. A test whose ENVIRONMENT sets TMPDIR keeps it: Qt derives
#     the keys of shared-memory segments from that folder, and tests that share a segment's key on
#     purpose set the same one;
#   - USER, the name of the user who runs it.
# DISPLAY is not among them: scripts/with-xvfb.sh, run inside this, gives tests that need an X
# server their own. VLO_TEST_ARGS (one argument a line) is appended to the command:
# scripts/stress-tests.sh uses it to run chosen test functions or rows.
set -uo pipefail

base="${VLO_TEST_HOME:-}"
case "$base" in
*/test-homes/?*) ;;
*)
    echo "with-test-env: VLO_TEST_HOME is not a folder under test-homes/: '$base'" >&2
    exit 2
    ;;
esac
mkdir -p -- "$base" || exit 2
run="$(mktemp -d "$base/run.XXXXXX")" || exit 2

environment=()
for var in PATH ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS ${VLO_TEST_ENV:-}; do
    case "$var" in
    HOME | XDG_CONFIG_HOME | XDG_DATA_HOME | XDG_CACHE_HOME | XDG_RUNTIME_DIR | USER | VLO_TEST_HOME | \
        VLO_TEST_ENV) ;;
    *) [[ -v "$var" ]] && environment+=("$var=${!var}") ;;
    esac
done
for folder in home config data cache; do
    mkdir -p -- "$run/$folder" || exit 2
done
# The temporary and runtime folders live under /tmp, where paths are short: a socket's path (a
# sound server's, say) has room for 107 bytes only.
private="$(mktemp -d /tmp/vlo-test.XXXXXX)" || exit 2
mkdir -m 0700 -- "$private/tmp" "$private/runtime" || exit 2
ln -s -- "$private" "$run/private"
environment+=(HOME="$run/home" XDG_CONFIG_HOME="$run/config" XDG_DATA_HOME="$run/data"
    XDG_CACHE_HOME="$run/cache" XDG_RUNTIME_DIR="$private/runtime" USER="$(id -un)")
[[ " ${VLO_TEST_ENV:-} " == *" TMPDIR "* && -v TMPDIR ]] || environment+=(TMPDIR="$private/tmp")

extra=()
if [ -n "${VLO_TEST_ARGS:-}" ]; then
    mapfile -t extra <<<"$VLO_TEST_ARGS"
fi
env -i "${environment[@]}" "$@" "${extra[@]}"
status=$?
[ "$status" -eq 0 ] && rm -rf -- "$run" "$private"
exit "$status"
