#!/usr/bin/env bash
# Builds and runs every test: the sanitizer build (AddressSanitizer, leak
# checking, UndefinedBehaviorSanitizer) and the release build through CTest,
# then the lint (format and clang-tidy, on the release build's compile
# database), then the tests of the search and the listing on several threads
# under ThreadSanitizer, then each fuzz target (clang) on its seed corpus and
# for a short seeded run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh tests
jobs=$(nproc)
for preset in debug release; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
./scripts/lint.sh build/release

# The search and the listing on several threads under ThreadSanitizer.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

fuzz_seconds=${ZACHET_FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  corpus="$PWD/fuzz/corpus/$name"
  "$target" "$corpus"/* >/dev/null 2>&1 || { echo "fuzz $name: a seed fails"; "$target" "$corpus"/*; exit 1; }
  mkdir -p "$work/$name"
  cp "$corpus"/* "$work/$name"/
  echo "fuzz $name: ${fuzz_seconds}s"
  "$target" -seed=1 -max_total_time="$fuzz_seconds" -timeout=10 -max_len=4096 "$work/$name" 2>&1 | tail -n 1
  test "${PIPESTATUS[0]}" -eq 0
done
echo "fuzz targets: all passed"
