#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VLO_BUILD_DIR:-$top/build}"

"$top/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
