#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given seconds
# (default 60) on a copy of its committed seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
work=$(mktemp -d)
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$work/$name"
  cp fuzz/corpus/"$name"/* "$work/$name"/
  "$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$work/$name"
done
echo "corpora grown in $work"
