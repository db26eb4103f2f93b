#!/usr/bin/env bash
# Runs a command under a private Xvfb server. The server picks a free display itself
# (-displayfd), so several of these can run side by side.
set -euo pipefail

# CTest counts this exit code as a skip (SKIP_RETURN_CODE): a machine without Xvfb cannot run
# the test, which is not the test's failure.
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with-xvfb: skipped: Xvfb is not installed (scripts/packages.txt)" >&2
    exit 77
fi

fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
Xvfb -displayfd 3 -screen 0 "${VLO_XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
    3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT

# Up to 30 s, the tests' bound for a program's start (kChildWaitMs): a loaded machine may take
# seconds to start the server.
for _ in $(seq 1 300); do
    if [ -s "$fifo_dir/display" ]; then break; fi
    if ! kill -0 $xvfb_pid 2>/dev/null; then
        cat "$fifo_dir/xvfb.log" >&2
        echo "with-xvfb: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
display=$(head -n1 "$fifo_dir/display")
if [ -z "$display" ]; then
    echo "with-xvfb: Xvfb reported no display" >&2
    exit 1
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
"$@"
