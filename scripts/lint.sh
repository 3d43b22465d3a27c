#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted (.clang-format) and runs
# clang-tidy (.clang-tidy) on every source file of src/, in parallel, with
# the compile database of a configured build (default build/release).
# Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing; configure that build first" >&2
  exit 1
fi

if ! git ls-files -z '*.cpp' '*.h' ':!:fuzz/corpus/*' | xargs -0 clang-format --dry-run --Werror; then
  echo "lint: clang-format would change the files above (run clang-format -i on them)" >&2
  exit 1
fi

# clang-tidy counts the compiler's warnings it hides on stderr; only that line is dropped.
if ! git ls-files -z 'src/*.cpp' |
  xargs -0 -n 1 -P "$(nproc)" clang-tidy -p "$build" --quiet \
    2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2); then
  echo "lint: clang-tidy findings above" >&2
  exit 1
fi
echo "lint: clean"
