#!/usr/bin/env bash
# Builds the program and starts it on a copy of the sample ledger in a scratch folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root"/scripts/setup.sh program
(cd "$root" && cmake --preset program >/dev/null && cmake --build --preset program -j "$(nproc)")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zachet.XXXXXX")
cp "$root"/examples/TALVEN.ERR "$scratch"/
if [ -f "$root"/examples/db.txt ]; then cp "$root"/examples/db.txt "$scratch"/; fi
echo "ledger folder: $scratch"
cd "$scratch"
exec "$root"/build/program/zachet "$@"
