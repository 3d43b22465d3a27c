#!/usr/bin/env bash
# Builds the release preset and runs every benchmark, then the clearing's
# comparison with networkx and its optimality proof on 1,000,000 debts.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null

cmake --build --preset release -j "$(nproc)" --target search_bench fact_file_bench sheets_bench \
  clearing_bench generate_ledger clear_ledger
./build/release/bench/search_bench
./build/release/bench/fact_file_bench
./build/release/bench/sheets_bench
./build/release/bench/clearing_bench
/usr/bin/python3 bench/networkx_compare.py --build build/release
ledger=$(mktemp)
trap 'rm -f "$ledger"' EXIT
./build/release/bench/generate_ledger 100000 1000000 1 >"$ledger"
./build/release/bench/clear_ledger --optimal "$ledger"
