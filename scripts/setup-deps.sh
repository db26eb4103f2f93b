#!/usr/bin/env bash
# Installs every Debian package the project needs (scripts/packages.txt), then the embedded
# pages' libraries from the npm registry as web/package-lock.json pins them.
# Idempotent: packages already present are skipped; `apt-get update` runs once, and only when
# something is missing; `npm ci` runs only when web/node_modules is missing or older than the
# lock. Works as root, or through sudo otherwise.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
web="$here/../web"
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/packages.txt")

# Debian's Node.js and npm only where no npm is installed.
if ! command -v npm >/dev/null 2>&1; then
    wanted+=(nodejs npm)
fi

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    echo "setup-deps: all ${#wanted[@]} packages are installed"
else
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    echo "setup-deps: installing ${#missing[@]} packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A copy of the lock inside node_modules records which lock the installed libraries follow.
installed_lock="$web/node_modules/.vlo-package-lock.json"
if [ ! -d "$web/node_modules" ] || ! cmp -s "$web/package-lock.json" "$installed_lock"; then
    echo "setup-deps: installing the pages' libraries (npm ci)"
    (cd "$web" && npm ci --ignore-scripts --no-audit --no-fund)
    cp "$web/package-lock.json" "$installed_lock"
else
    echo "setup-deps: the pages' libraries are installed"
fi
