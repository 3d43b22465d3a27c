#!/usr/bin/env bash
# Counts the instructions of the built program's load, search and listing
# under callgrind, on one thread: the same binary, ledgers and environment
# give the same counts, whatever else the machine is doing, so two builds
# can be compared to the per cent.
#   bench/instruction_counts.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
build=${1:-build/release}
program=$build/zachet
write=$build/bench/write_ledger
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$write" flat-real 5000 100000 1 >"$work/load.txt" 2>"$work/load.start"
"$write" layered 7 7 >"$work/search.txt" 2>"$work/search.start"
"$write" random-real 40 100 4 7 >"$work/random.txt" 2>"$work/random.start"

# count_of LABEL COMMAND...: the instructions the command runs (Ir).
count_of() {
  local label=$1
  shift
  ZACHET_THREADS=1 valgrind --tool=callgrind --callgrind-out-file="$work/out" "$@" \
    >/dev/null 2>"$work/log"
  local ir
  ir=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/log")
  printf '%-44s %15s\n' "$label" "$ir"
}

count_of "load: count on flat-real 100,000 debts" \
  "$program" count -f "$work/load.txt" "$(cat "$work/load.start")" 1000
count_of "load and check: check on flat-real" "$program" check -f "$work/load.txt"
count_of "search: count on layered 7x7" \
  "$program" count -f "$work/search.txt" "$(cat "$work/search.start")" 1000
count_of "search: count on random-real" \
  "$program" count -f "$work/random.txt" "$(cat "$work/random.start")" 1000
count_of "listing: list on layered 7x7" \
  "$program" list -f "$work/search.txt" "$(cat "$work/search.start")" 1000
count_of "listing: list on random-real" \
  "$program" list -f "$work/random.txt" "$(cat "$work/random.start")" 1000
