#!/usr/bin/env bash
# Builds the release preset and runs every benchmark, then the clearing's
# comparison with networkx and its optimality proof on 1,000,000 debts, the
# built program's `zachet clear`, `zachet count` and `zachet list` timed as
# whole processes, the listing in the process, and the load timed as a
# whole process on ledgers with real-looking names.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh bench
cmake --preset release >/dev/null

cmake --build --preset release -j "$(nproc)" --target search_bench dialogue_bench fact_file_bench \
  sheets_bench clearing_bench generate_ledger clear_ledger write_ledger zachet
./build/release/bench/search_bench
./build/release/bench/dialogue_bench
./build/release/bench/fact_file_bench
./build/release/bench/sheets_bench
./build/release/bench/clearing_bench
/usr/bin/python3 bench/networkx_compare.py --build build/release
ledger=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$ledger" "$work"' EXIT
./build/release/bench/generate_ledger 100000 1000000 1 >"$ledger"
./build/release/bench/clear_ledger --optimal "$ledger"

# The whole process as a user runs it: start, load, components, solve, the
# report written to a file and, with --post, the save. Peak memory where
# GNU time is installed.
for size in "10000 100000" "100000 1000000"; do
  read -r firms debts <<<"$size"
  ./build/release/bench/generate_ledger "$firms" "$debts" 1 >"$work/ledger.txt"
  for post in "" "--post"; do
    cp "$work/ledger.txt" "$work/db.txt"
    command=(./build/release/zachet clear -f "$work/db.txt" ${post:+"$post"})
    start=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -f "%M" -o "$work/peak" "${command[@]}" >"$work/report.txt"
    else
      "${command[@]}" >"$work/report.txt"
      echo "?" >"$work/peak"
    fi
    end=$(date +%s.%N)
    largest=$(sed -n 's/^components with cycles: //p' "$work/report.txt")
    awk -v s="$start" -v e="$end" -v f="$firms" -v d="$debts" -v p="${post:-(no post)}" \
      -v c="$largest" -v m="$(cat "$work/peak")" \
      'BEGIN { printf "zachet clear %-9s %7d debts, %6d firms: %6.2f s, peak %s KB; components with cycles: %s\n", p, d, f, e - s, m, c }'
  done
done

# The listing: in the process, then the built program as a user runs it,
# into /dev/null, with its bytes per second at the median time.
cmake --build --preset release -j "$(nproc)" --target listing_bench write_ledger zachet
./build/release/bench/listing_bench
./build/release/bench/write_ledger layered 8 8 >"$work/layered.txt" 2>/dev/null
list=(./build/release/zachet list -f "$work/layered.txt" START 1000)
bytes=$("${list[@]}" | wc -c)
for threads in 1 2 "$(nproc)"; do
  timing=$(ZACHET_THREADS=$threads bench/time_command.sh \
    "zachet list layered 8x8 > /dev/null, ZACHET_THREADS=$threads" 5 "${list[@]}")
  echo "$timing"
  median=$(sed -n 's/.* median *\([0-9.]*\) s,.*/\1/p' <<<"$timing")
  awk -v b="$bytes" -v t="$median" -v n="$threads" \
    'BEGIN { printf "zachet list layered 8x8, %d threads: %d bytes, %.0f MB/s at the median\n", n, b, b / t / 1e6 }'
done

# The count on one thread, two and every core (ZACHET_THREADS), as a whole
# process: load, search, print.
./build/release/bench/write_ledger layered 8 8 >"$work/layered.txt" 2>"$work/layered.start"
./build/release/bench/write_ledger random 60 150 4 7 >"$work/random.txt" 2>"$work/random.start"
./build/release/bench/write_ledger random-real 60 150 4 7 >"$work/random-real.txt" \
  2>"$work/random-real.start"
for shape in layered random random-real; do
  for threads in 1 2 "$(nproc)"; do
    ZACHET_THREADS=$threads bench/time_command.sh "zachet count $shape, ZACHET_THREADS=$threads" 5 \
      ./build/release/zachet count -f "$work/$shape.txt" "$(cat "$work/$shape.start")" 1000
  done
done
# The dialogue's first chain after the amount's Enter, on a real terminal.
for shape in layered random; do
  for threads in 1 2 "$(nproc)"; do
    bench/first_chain.sh "dialogue's first chain, $shape, ZACHET_THREADS=$threads" 5 \
      "$work/$shape.txt" "$(cat "$work/$shape.start")" "$threads"
  done
done

# Loading as a user meets it: `zachet count` from the first debtor of a
# flat ledger with real-looking names (a lone firm owing one that owes
# nothing, so the search is one chain and the time is the load and the
# search's adjacency) and of a star of 1,000,000 such creditors (the load
# and 1,000,000 chains of two). The benchmarks' plain flat ledger has no
# firm that owes nothing, so a search from any of its firms walks for ever:
# there `zachet check` times the reading (the loader's parse, with the
# check's rules and warnings besides), beside the flat ledger with real names.
write=./build/release/bench/write_ledger
$write flat-real 50000 1000000 1 >"$work/flat-real.txt" 2>"$work/flat-real.start"
$write star-real 1000000 >"$work/star-real.txt" 2>"$work/star-real.start"
$write flat 50000 1000000 1 >"$work/flat.txt" 2>/dev/null
for shape in flat-real star-real; do
  # The load runs on ZACHET_THREADS threads as the search does.
  for threads in 1 2 "$(nproc)"; do
    ZACHET_THREADS=$threads bench/time_command.sh "zachet count, $shape, ZACHET_THREADS=$threads" 5 \
      ./build/release/zachet count -f "$work/$shape.txt" "$(cat "$work/$shape.start")" 1000
  done
done
for shape in flat-real star-real flat; do
  # The check runs on ZACHET_THREADS threads as the load does.
  for threads in 1 "$(nproc)"; do
    ZACHET_THREADS=$threads bench/time_command.sh "zachet check, $shape, ZACHET_THREADS=$threads" 5 \
      ./build/release/zachet check -f "$work/$shape.txt"
  done
done
# The import of the sheet the export writes, into a folder of its own.
./build/release/zachet export -f "$work/flat-real.txt" -o "$work/flat-real.csv"
bench/time_command.sh "zachet import, flat-real" 5 \
  ./build/release/zachet import -f "$work/imported.txt" "$work/flat-real.csv" --replace

# The best chains on ledgers of 200,000 debts among 20,000 firms with real
# names, from the firm with the most debts, for fewer and fewer firms that
# owe nothing (2,000, 200, 20), with an amount above every debt and one
# below most of them.
for sinks in 2000 200 20; do
  $write random-real 20000 200000 $sinks 42 >"$work/best-$sinks.txt" 2>/dev/null
  start=$(./build/release/zachet firms -f "$work/best-$sinks.txt" |
    awk -F '\t' 'NR > 1 && $5 > most { most = $5; firm = $1 } END { print firm }')
  for amount in 32767 100; do
    for k in 10 1000; do
      bench/time_command.sh "zachet best -n $k, $sinks owing nothing, AMOUNT $amount" 5 \
        ./build/release/zachet best -f "$work/best-$sinks.txt" "$start" $amount -n $k
    done
  done
done
