#!/usr/bin/env bash
# scripts/setup.sh against stand-ins: a dpkg-query that reports every package
# installed but those named missing, an apt-get and a sudo that record how
# they were called.
# Run as root; the unprivileged cases go through setpriv (skipped, status 77,
# where that cannot be done).
set -euo pipefail
setup=$(cd "$(dirname "$0")/../.." && pwd)/scripts/setup.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
failures=0

fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}

# bin/: the stand-ins and the few real tools the script needs, nothing else,
# so that a sudo of the machine's own is never found.
mkdir "$work/bin"
for tool in id env grep readlink true; do ln -s "$(type -P "$tool")" "$work/bin/$tool"; done
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/bash
package=${!#}
if grep -qxF "$package" "$FAKE_ROOT/missing"; then
  echo "dpkg-query: no packages found matching $package" >&2
  exit 1
fi
printf 'install ok installed'
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/bash
stdin=$(readlink /proc/$$/fd/0 || echo closed)
echo "apt-get uid=$(id -u) frontend=${DEBIAN_FRONTEND:-} stdin=$stdin $*" >>"$FAKE_ROOT/calls"
[ "${FAKE_APT_FAILS:-}" = 1 ] && exit 100
exit 0
EOF
cat >"$work/sudo-allows" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$FAKE_ROOT/calls"
[ "$1" = -n ] || { echo "sudo asked without -n" >>"$FAKE_ROOT/calls"; exit 1; }
shift
exec "$@"
EOF
cat >"$work/sudo-refuses" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$FAKE_ROOT/calls"
echo "sudo: a password is required" >&2
exit 1
EOF
chmod 0755 "$work"/bin/* "$work"/sudo-*

# run CASE USER SUDO MISSING [extra env...]: runs setup.sh tests with no
# standard input; leaves its status, output and the recorded calls.
run() {
  case_name=$1 user=$2 sudo=$3 missing=$4
  shift 4
  rm -f "$work/bin/sudo" "$work/calls" "$work/missing"
  [ "$sudo" = none ] || cp "$work/sudo-$sudo" "$work/bin/sudo"
  tr ' ' '\n' <<<"$missing" >"$work/missing"
  touch "$work/calls"
  chmod 0666 "$work/calls"
  chmod 0644 "$work/missing"
  local as=()
  [ "$user" = root ] || as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  set +e
  "${as[@]}" env -i PATH="$work/bin" FAKE_ROOT="$work" "$@" /bin/bash "$setup" tests \
    </dev/null >"$work/out" 2>&1
  status=$?
  set -e
  output=$(cat "$work/out")
  calls=$(cat "$work/calls")
}

expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1; output: $output"; }
expect_calls() { [ "$calls" = "$1" ] || fail "calls were:"$'\n'"$calls"$'\n'"expected:"$'\n'"$1"; }
expect_output() { grep -qF -- "$1" <<<"$output" || fail "output lacks \"$1\": $output"; }

three="libcsv-dev tmux clang-tidy"
options="-o DPkg::Lock::Timeout=120 -q"

# The README's set-up section names every package the script installs.
case_name="README names the packages"
# Every word inside the README's `code spans`, one a line.
named=$(grep -o '`[^`]*`' "$(dirname "$setup")/../README.md" | tr -d '`' | tr ' ' '\n')
for package in $(for purpose in program tests bench; do bash "$setup" --list "$purpose"; done | tr ' ' '\n' | sort -u); do
  grep -qxF -- "$package" <<<"$named" || fail "$package is not in README.md"
done
[ -n "${package:-}" ] || fail "setup.sh --list printed nothing"

run "nothing missing" root none ""
expect_status 0
expect_calls ""
[ -z "$output" ] || fail "printed \"$output\" with nothing to install"

run "root installs the missing ones" root allows "$three"
expect_status 0
expect_calls "apt-get uid=0 frontend=noninteractive stdin=/dev/null $options update
apt-get uid=0 frontend=noninteractive stdin=/dev/null $options install -y --no-install-recommends libcsv-dev tmux clang-tidy"
expect_output "setup: installed libcsv-dev tmux clang-tidy"

run "a failing install is no success" root none "$three" FAKE_APT_FAILS=1
[ "$status" -ne 0 ] || fail "status 0 though apt-get failed"
grep -qF "setup: installed" <<<"$output" && fail "says installed though apt-get failed"

run "unknown purpose" root none ""
status=0
/bin/bash "$setup" everything </dev/null >/dev/null 2>&1 || status=$?
case_name="unknown purpose"
expect_status 2

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null ||
  ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -r "$setup" 2>/dev/null; then
  echo "SKIP: the unprivileged cases need root, setpriv and a checkout nobody may read"
  [ "$failures" -eq 0 ] || exit 1
  exit 77
fi
nobody=$(id -u nobody)

run "a user with sudo" nobody allows "$three"
expect_status 0
expect_calls "sudo -n true
sudo -n env DEBIAN_FRONTEND=noninteractive apt-get $options update
apt-get uid=$nobody frontend=noninteractive stdin=/dev/null $options update
sudo -n env DEBIAN_FRONTEND=noninteractive apt-get $options install -y --no-install-recommends libcsv-dev tmux clang-tidy
apt-get uid=$nobody frontend=noninteractive stdin=/dev/null $options install -y --no-install-recommends libcsv-dev tmux clang-tidy"

for sudo in refuses none; do
  run "a user whose sudo $sudo" nobody "$sudo" "$three"
  expect_status 1
  grep -q "^apt-get" <<<"$calls" && fail "apt-get ran: $calls"
  expect_output "  apt-get install libcsv-dev tmux clang-tidy"
done

[ "$failures" -eq 0 ] || exit 1
echo "setup.sh: every case passed"
