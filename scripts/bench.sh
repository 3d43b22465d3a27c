#!/usr/bin/env bash
# Builds the release preset and runs every benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target search_bench fact_file_bench sheets_bench
./build/release/bench/search_bench
./build/release/bench/fact_file_bench
./build/release/bench/sheets_bench
