#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Mutation check: small faults put into the product sources one at a time, each run against the
# test suite; reports the ones the tests miss. Options: scripts/mutation.sh --help
set -euo pipefail

# Debian's python, which has the libclang bindings (python3-clang-14).
py=/usr/bin/python3
if ! "$py" -c 'import clang.cindex' 2>/dev/null; then
    echo "warpfield: mutation: needs /usr/bin/python3 with python3-clang-14 (apt-get install -y python3-clang-14)" >&2
    exit 1
fi
exec "$py" "$(dirname "$0")/mutation/mutate.py" "$@"
