#!/usr/bin/env bash
# Installs the packages, builds everything and starts the classroom program.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VLO_BUILD_DIR:-$top/build}"

"$top/scripts/build.sh"
app="$build/bin/Vellopen_Class"
if [ -x "$app" ]; then
    exec "$app" "$@"
fi
echo "The classroom program is not built yet. Programs in $build/bin:"
found=0
for f in "$build"/bin/*; do
    if [ -f "$f" ] && [ -x "$f" ] && [[ "$f" != *.so* ]]; then
        echo "  $(basename "$f")"
        found=1
    fi
done
[ "$found" -eq 1 ] || echo "  (none yet: only libraries)"
