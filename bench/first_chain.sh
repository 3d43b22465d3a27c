#!/usr/bin/env bash
# Times the dialogue as a user meets it, in an 80x25 tmux pane:
#   first_chain.sh LABEL RUNS LEDGER DEBTOR THREADS
# from the amount's Enter to the first chain on the screen (load, search,
# drawing), median and fastest over RUNS runs of the built program.
set -euo pipefail
label=$1 runs=$2 ledger=$3 debtor=$4 threads=$5
program=$(cd "$(dirname "$0")/.." && pwd)/build/release/zachet
folder=$(mktemp -d)
session=zachet-first-chain-$$
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$folder"' EXIT
shown() { tmux capture-pane -p -t "$session" | grep -q "$1"; }
wait_for() {
  for ((i = 0; i < 3000; ++i)); do
    shown "$1" && return 0
    sleep 0.01
  done
  echo "first_chain.sh: \"$1\" never showed" >&2
  exit 1
}
times=()
for ((run = 0; run < runs; ++run)); do
  cp "$ledger" "$folder/db.txt"
  tmux new-session -d -s "$session" -x 80 -y 25 -c "$folder" \
    "env ZACHET_THREADS=$threads TERM=tmux-256color LANG=C.UTF-8 $program"
  wait_for "Введите первого должника"
  tmux send-keys -t "$session" -l "$debtor"
  tmux send-keys -t "$session" Enter
  wait_for "Введите сумму"
  tmux send-keys -t "$session" -l 1000
  start=$(date +%s.%N)
  tmux send-keys -t "$session" Enter
  deadline=$((SECONDS + 60))
  until shown "Цепочка номер 1:"; do
    if ((SECONDS > deadline)); then
      echo "first_chain.sh: no first chain within a minute" >&2
      exit 1
    fi
  done
  end=$(date +%s.%N)
  tmux kill-session -t "$session"
  times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')")
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
printf '%-52s median %7.3f s, fastest %7.3f s (%d runs)\n' "$label" \
  "$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")" "$(head -1 <<<"$sorted")" "$runs"
