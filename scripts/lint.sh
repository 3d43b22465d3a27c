#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted (.clang-format) and runs
# clang-tidy (.clang-tidy) on every source file of src/, in parallel. The
# compile database comes from the `lint` preset, which is only configured:
# the other presets compile src/ in batches, and their databases name the
# batches rather than the files. Any finding fails.
#   scripts/lint.sh [--deep]
# The static analyzer runs in its shallow mode (less inlining across calls),
# which takes a third off the lint; --deep runs it in full.
set -euo pipefail
cd "$(dirname "$0")/.."
analyzer=(--extra-arg=-Xclang --extra-arg=-analyzer-config --extra-arg=-Xclang --extra-arg=mode=shallow)
if [ "${1:-}" = --deep ]; then
  analyzer=()
elif [ $# -gt 0 ]; then
  echo "usage: scripts/lint.sh [--deep]" >&2
  exit 2
fi

if ! git ls-files -z '*.cpp' '*.h' ':!:fuzz/corpus/*' | xargs -0 clang-format --dry-run --Werror; then
  echo "lint: clang-format would change the files above (run clang-format -i on them)" >&2
  exit 1
fi

cmake --preset lint >/dev/null
# clang-tidy counts the compiler's warnings it hides on stderr; only that line is dropped.
if ! git ls-files -z 'src/*.cpp' |
  xargs -0 -n 1 -P "$(nproc)" clang-tidy -p build/lint --quiet "${analyzer[@]}" \
    2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2); then
  echo "lint: clang-tidy findings above" >&2
  exit 1
fi
echo "lint: clean"
