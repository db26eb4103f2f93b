#!/usr/bin/env bash
# Installs the packages, then configures and builds everything into ./build (or $VLO_BUILD_DIR).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VLO_BUILD_DIR:-$top/build}"

"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$build" ${VLO_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
