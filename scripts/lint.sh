#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted (.clang-format) and runs
# clang-tidy (.clang-tidy) on every source file of src/, in parallel. Any
# finding fails.
#   scripts/lint.sh [--deep]
# clang-tidy's checks match the whole syntax tree, headers and all, and a
# command's file holds all of CLI11: matched file by file, CLI11 was most of
# the lint. So they run in two passes:
# - the static analyzer, which looks only at the functions of the file it is
#   given, on each file (the `lint` preset's compile database);
# - every other check on the files in the batches the build compiles them
#   in (the `lint-batches` preset's), so that the headers are matched once a
#   batch; a layer's own .clang-tidy is given to its batches.
# Both presets are only configured. The analyzer runs in its shallow mode
# (less inlining across calls), which takes a third off its time; --deep
# runs it in full.
set -euo pipefail
cd "$(dirname "$0")/.."
analyzer="--extra-arg=-Xclang --extra-arg=-analyzer-config --extra-arg=-Xclang --extra-arg=mode=shallow"
if [ "${1:-}" = --deep ]; then
  analyzer=""
elif [ $# -gt 0 ]; then
  echo "usage: scripts/lint.sh [--deep]" >&2
  exit 2
fi

if ! git ls-files -z '*.cpp' '*.h' ':!:fuzz/corpus/*' | xargs -0 clang-format --dry-run --Werror; then
  echo "lint: clang-format would change the files above (run clang-format -i on them)" >&2
  exit 1
fi

cmake --preset lint >/dev/null
cmake --preset lint-batches >/dev/null

# One job a line: "analyze FILE" or "match FILE", the batches first (they
# take longest).
jobs() {
  grep -o '"file": "[^"]*"' build/lint-batches/compile_commands.json | cut -d '"' -f 4 |
    sed 's/^/match /'
  git ls-files 'src/*.cpp' | sed 's/^/analyze /'
}

run_job() {
  local kind=${1%% *} file=${1#* } config=() layer
  if [ "$kind" = analyze ]; then
    # shellcheck disable=SC2086 # the analyzer's options are words
    clang-tidy -p build/lint --quiet $analyzer \
      --checks=-bugprone-*,-modernize-*,-performance-*,-readability-*,bugprone-suspicious-include "$file"
  else
    # A batch of zachet_LAYER's files takes src/LAYER/.clang-tidy, where there is one.
    layer=$(echo "$file" | sed -n 's|.*/zachet_\([a-z_]*\)\.dir/Unity/.*|\1|p')
    if [ -n "$layer" ] && [ -f "src/$layer/.clang-tidy" ]; then
      config=(--config-file="src/$layer/.clang-tidy")
    fi
    # A batch includes its files, which is the one suspicious include the
    # analyzing pass does not see.
    clang-tidy -p build/lint-batches --quiet "${config[@]}" \
      --checks=-clang-analyzer-*,-bugprone-suspicious-include "$file"
  fi
}
export -f run_job
export analyzer

# clang-tidy counts the compiler's warnings it hides on stderr; only that line is dropped.
if ! jobs | xargs -d '\n' -n 1 -P "$(nproc)" bash -c 'run_job "$1"' _ \
  2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2); then
  echo "lint: clang-tidy findings above" >&2
  exit 1
fi
echo "lint: clean"
