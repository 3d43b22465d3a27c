#!/usr/bin/env bash
# Draws the README's pictures of the sample ledger into docs/pictures/: the
# worked example's chain, and its clearing. The PNGs' bytes change with the
# fonts and the Graphviz version; the tests compare DOT and SVG instead.
#   scripts/pictures.sh [BUILD_DIR]   (default: builds the program preset)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  zachet=$(cd "$1" && pwd)/zachet
else
  "$root"/scripts/setup.sh program
  (cd "$root" && cmake --preset program >/dev/null && cmake --build --preset program -j "$(nproc)")
  zachet=$root/build/program/zachet
fi
out=$root/docs/pictures
mkdir -p "$out"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zachet-pictures.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$root"/examples/db.txt "$scratch"/
cd "$scratch"
# The first chain of `zachet list Альфа 1000`, as it prints it.
chain=$("$zachet" list Альфа 1000 | head -n 1)
# Drawn in the scratch folder, where the saves' lock files stay behind.
"$zachet" graph --chain "$chain" -o sample-chain.png
"$zachet" graph --clear -o sample-clear.png
cp sample-chain.png sample-clear.png "$out"/
echo "drawn: $out/sample-chain.png $out/sample-clear.png (chain: ${chain//$'\t'/ })"
