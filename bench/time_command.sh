#!/usr/bin/env bash
# Times a whole command as a user runs it: time_command.sh LABEL RUNS COMMAND...
# Prints the median and the fastest wall time over RUNS runs and the peak
# resident memory of the last run (GNU time, where installed). Standard
# output goes to /dev/null; a failing run stops the script.
set -euo pipefail
label=$1 runs=$2
shift 2
peak_file=$(mktemp)
trap 'rm -f "$peak_file"' EXIT
times=()
for ((i = 0; i < runs; ++i)); do
  start=$(date +%s.%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%M" -o "$peak_file" "$@" >/dev/null
  else
    "$@" >/dev/null
    echo "?" >"$peak_file"
  fi
  end=$(date +%s.%N)
  times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')")
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")
fastest=$(head -1 <<<"$sorted")
printf '%-52s median %7.3f s, fastest %7.3f s, peak %s KB (%d runs)\n' \
  "$label" "$median" "$fastest" "$(cat "$peak_file")" "$runs"
