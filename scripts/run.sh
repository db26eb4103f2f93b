#!/usr/bin/env bash
# Installs the packages, builds everything and starts the classroom program from its
# application folder. Arguments are passed on to the program.
#
# --demo (first argument): starts it from a demo folder of its own (<build>/demo, a copy of the
# program folder whose settings and data stay apart) with the demo class stored and the receiver
# driver stand-in playing the demo class's pens (devices/demo/): a gateway, thirty pens online,
# writing during a write round and answering a vote.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VLO_BUILD_DIR:-$top/build}"
demo=0
if [ "${1:-}" = "--demo" ]; then
    demo=1
    shift
fi

"$top/scripts/build.sh"
app="$build/bin/Vellopen_Class"
if [ ! -x "$app" ]; then
    echo "run: $app was not built" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run: no display; start it inside a desktop session (or set DISPLAY)" >&2
    exit 1
fi
if [ "$demo" = 0 ]; then
    exec "$app" "$@"
fi

# The demo folder takes the built programs and libraries; its own settings, databases and
# handwriting stay.
folder="$build/demo"
mkdir -p "$folder"
(cd "$build/bin" && find . \( -type f -o -type l \) ! -name '*.dat' ! -name '*.ini' ! -name 'log4qt.properties' \
    -exec cp -a --parents --remove-destination {} "$folder/" \;)
# The demo logs into its own folder (logs/vellopen.log) as every program folder does; a log
# configuration the demo folder already has stays, like its settings.
if [ ! -e "$folder/log4qt.properties" ]; then
    cp "$build/bin/log4qt.properties" "$folder/"
fi
"$folder/vlo_demo_class" "$folder" "$top/devices/demo/class.csv" "Demo class"

pens="$folder/demo-pens.fifo"
rm -f "$pens"
mkfifo "$pens"
"$top/devices/demo/demo-pens.sh" "$pens" "$folder/demo-pens.log" &
feeder=$!
trap 'kill "$feeder" 2>/dev/null; rm -f "$pens"' EXIT
echo "run: demo class in $folder; the pens' driver log is $folder/demo-pens.log"
status=0
VELLO_DRIVER_SCRIPT="$pens" VELLO_DRIVER_LOG="$folder/demo-pens.log" "$folder/Vellopen_Class" "$@" || status=$?
exit "$status"
