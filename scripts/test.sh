#!/usr/bin/env bash
# Builds and runs every test:
# - the release build of the program and the benchmarks (g++ optimising, so
#   its warnings are checked too; the fault tests also run this program,
#   which has no sanitizer to get in the way of their memory limits);
# - every test through CTest in the sanitizer build (AddressSanitizer, leak
#   checking, UndefinedBehaviorSanitizer);
# - the lint (format and clang-tidy), beside them at the lowest priority;
# - the tests of the search and the listing on several threads under
#   ThreadSanitizer;
# - each fuzz target (clang) on its seed corpus and for a short seeded run,
#   as many at once as there are CPUs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh tests
jobs=$(nproc)
# Each stage's time, for keeping the whole run in its budget.
stage() { echo "test.sh: $1 done at $((SECONDS / 60))m$((SECONDS % 60))s"; }

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target zachet benchmarks
stage "release build"

# The lint runs at the lowest priority beside the sanitizer build and its
# tests, in the time they leave the CPUs idle (many tests mostly wait).
lint_log=$(mktemp)
nice -n 19 ./scripts/lint.sh >"$lint_log" 2>&1 &
lint_pid=$!
trap 'kill "$lint_pid" 2>/dev/null || true; rm -f "$lint_log"' EXIT

cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
stage "sanitizer build and tests"

lint_status=0
wait "$lint_pid" || lint_status=$?
cat "$lint_log"
if [ "$lint_status" -ne 0 ]; then exit "$lint_status"; fi
stage "lint"

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
stage "ThreadSanitizer build and tests"

fuzz_seconds=${ZACHET_FUZZ_SECONDS:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work" "$lint_log"' EXIT
fuzz_one() {
  local target=$1 name corpus
  name=$(basename "$target" _fuzz)
  corpus="$PWD/fuzz/corpus/$name"
  if ! "$target" "$corpus"/* >"$work/$name.log" 2>&1; then
    echo "fuzz $name: a seed fails"
    cat "$work/$name.log"
    return 1
  fi
  mkdir -p "$work/$name"
  cp "$corpus"/* "$work/$name"/
  if ! "$target" -seed=1 -max_total_time="$fuzz_seconds" -timeout=10 -max_len=4096 "$work/$name" \
    >"$work/$name.log" 2>&1; then
    echo "fuzz $name: failed"
    cat "$work/$name.log"
    return 1
  fi
  echo "fuzz $name: ${fuzz_seconds}s: $(tail -n 1 "$work/$name.log")"
}
running=0
failed=0
for target in build/fuzz/fuzz/*_fuzz; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz targets: a target failed" >&2
  exit 1
fi
stage "fuzz targets"
echo "fuzz targets: all passed"
