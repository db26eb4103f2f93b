#!/usr/bin/env bash
# Runs a command under a private Xvfb server. The server picks a free display itself
# (-displayfd), so several of these can run side by side.
set -euo pipefail

fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
Xvfb -displayfd 3 -screen 0 "${VLO_XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
    3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT

for _ in $(seq 1 100); do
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
