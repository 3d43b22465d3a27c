#!/usr/bin/env bash
# Builds and runs every test: the sanitizer build and the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in debug release; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
