#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, and only those missing:
#   scripts/setup.sh program|tests|bench
#   scripts/setup.sh --list program|tests|bench   (prints the list only)
# As root it runs apt-get itself, otherwise through `sudo -n` (never a
# password prompt). When neither can install, it prints the one command to
# run and exits 1. Every package list of the project lives here.
set -euo pipefail

program_packages=(g++ cmake ninja-build libncurses-dev libcli11-dev libcsv-dev liblemon-dev libacl1-dev
  libicu-dev nlohmann-json3-dev libssl-dev libgraphviz-dev)
tests_packages=("${program_packages[@]}" libgtest-dev libbenchmark-dev tmux
  clang libclang-rt-14-dev clang-tidy clang-format git acl libpng-dev libexpat1-dev locales)
bench_packages=("${program_packages[@]}" libgtest-dev libbenchmark-dev tmux python3-networkx time valgrind)

usage() {
  echo "usage: scripts/setup.sh [--list] program|tests|bench" >&2
  exit 2
}

list_only=false
if [ $# -eq 2 ] && [ "$1" = --list ]; then
  list_only=true
  shift
fi
[ $# -eq 1 ] || usage
case $1 in
  program) wanted=("${program_packages[@]}") ;;
  tests) wanted=("${tests_packages[@]}") ;;
  bench) wanted=("${bench_packages[@]}") ;;
  *) usage ;;
esac
if $list_only; then
  echo "${wanted[*]}"
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

# Who can install: root itself, or sudo without a password. stdin is closed
# to apt-get so that nothing can wait for an answer.
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true </dev/null >/dev/null 2>&1; then
  as_root=(sudo -n)
else
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  echo "setup: install them as root with:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
apt_options=(-o DPkg::Lock::Timeout=120 -q)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" update </dev/null
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get "${apt_options[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null
echo "setup: installed ${missing[*]}"
