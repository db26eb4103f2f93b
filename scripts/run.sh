#!/usr/bin/env bash
# Installs the packages, builds everything and starts the classroom program from its
# application folder. Arguments are passed on to the program.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VLO_BUILD_DIR:-$top/build}"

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
exec "$app" "$@"
