#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages named that are missing: as root, else through sudo, else prints
# the one apt-get line to run and exits 1. --no-recommends first: without the recommended ones.
set -euo pipefail

recommends=()
if [ "${1:-}" = --no-recommends ]; then
    recommends=(--no-install-recommends)
    shift
fi
missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "== install the missing Debian packages: ${missing[*]}"
as_root=()
if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
    else
        as_root=(false)
    fi
fi
if ! { "${as_root[@]}" apt-get update -qq &&
       "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
           "${recommends[@]}" "${missing[@]}"; }
then
    echo "warpfield: missing packages; install them with:" \
         "apt-get install -y ${recommends[*]}${recommends:+ }${missing[*]}" >&2
    exit 1
fi
