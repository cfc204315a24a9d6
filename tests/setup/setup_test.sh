#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a fresh clone meets, through tools/setup.sh in a copy of the sources:
# a configure that failed (a bad flag, a bad compiler) is followed by a fresh
# one; a changed or dropped argument reaches CMake's cache; an unchanged call
# configures nothing; a package installed since the last configure leads to
# a fresh one; a missing package that cannot be installed stops the setup
# with the line that installs it; in a package build root installs nothing
# either. Empty package lists (as in a
# fresh container) are updated by root before anything is looked up, and
# anyone else is told to update them; a failure ends with a line that says
# what failed. Packages are hidden from the script by a stand-in dpkg-query;
# BST_SETUP_INSTALL=no keeps root from installing.
set -euo pipefail
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "skipped: no dpkg-query, so tools/setup.sh looks for commands only"
  exit 77
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

copy=$work/src
mkdir "$copy"
tar -C "$source_dir" --exclude=tests/fuzz/corpus --exclude=__pycache__ -cf - \
  CMakeLists.txt CMakePresets.json src man examples tests tools | tar -C "$copy" -xf -

# dpkg-query as it is, less the packages named in HIDE.
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<STANDIN
#!/usr/bin/env bash
$(command -v dpkg-query) "\$@" | awk -v hide=" \${HIDE-} " 'index(hide, " " \$1 " ") == 0'
STANDIN
chmod +x "$work/bin/dpkg-query"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
log=$work/log
setup() {  # setup ARG...: runs tools/setup.sh in the copy; its status in $status, its messages in $log
  status=0
  PATH=$work/bin:$PATH BST_SETUP_INSTALL=no "$copy/tools/setup.sh" "$@" >"$log" 2>&1 || status=$?
}
cache() { sed -n "s/^$1:[A-Z]*=//p" "$copy/build/CMakeCache.txt"; }
fast=(-DBUILD_TESTING=OFF)  # configures faster; the tests are not what is checked here

setup configure run dev "${fast[@]}" -DCMAKE_CXX_FLAGS=-fbogus-flag
[ $status -ne 0 ] || fail "a configure with -fbogus-flag succeeded"
grep -q "the next make configures it afresh" "$log" || fail "a failed configure says nothing of the next one"

setup configure run dev "${fast[@]}"
[ $status -eq 0 ] || fail "the configure after a failed one failed: $(tail -n 5 "$log")"
[[ $(cache CMAKE_CXX_FLAGS) != *-fbogus-flag* ]] || fail "the bad flag stayed in the cache: $(cache CMAKE_CXX_FLAGS)"
[ "$(cache BST_UNIT_TESTS)" = ON ] || fail "the unit tests are not on by default"

touch -d '2000-01-01' "$copy/build/CMakeCache.txt"
setup configure run dev "${fast[@]}"
{ [ $status -eq 0 ] && [ ! -s "$log" ]; } || fail "an unchanged configure call said something: $(cat "$log")"
[ -z "$(find "$copy/build/CMakeCache.txt" -newermt '2001-01-01')" ] || fail "an unchanged call configured again"

setup configure run dev "${fast[@]}" -DBST_UNIT_TESTS=OFF
[ "$(cache BST_UNIT_TESTS)" = OFF ] || fail "-DBST_UNIT_TESTS=OFF did not reach the cache"
setup configure run dev "${fast[@]}"
[ "$(cache BST_UNIT_TESTS)" = ON ] || fail "dropping -DBST_UNIT_TESTS=OFF did not reach the cache"

HIDE="python3 valgrind" setup packages test
[ $status -ne 0 ] || fail "make test went on without python3 and valgrind"
# Whether the install line in $log names every one of the packages given.
install_line_names() {
  local line package
  line=" $(grep '^  apt-get install --no-install-recommends ' "$log" || true) "
  for package in "$@"; do
    [[ $line == *" $package "* ]] || return 1
  done
}
install_line_names python3 valgrind || fail "no install line for python3 and valgrind: $(cat "$log")"
grep -q '^setup: make test needs packages' "$log" || fail "the message names no make command: $(cat "$log")"

# Empty package lists (apt reads its lists from the folder that APT_CONFIG names).
mkdir "$work/lists"
printf 'Dir::State::lists "%s/lists";\n' "$work" >"$work/apt.conf"
APT_CONFIG=$work/apt.conf HIDE=python3 setup packages test clang
grep -q '^  apt-get update && apt-get install --no-install-recommends .*python3' "$log" ||
  fail "with empty package lists the line to run does not update them first: $(cat "$log")"
grep -q '^setup: make test and make test-clang need packages' "$log" ||
  fail "the message does not name make test and make test-clang: $(cat "$log")"

# As root (a stand-in id), with a stand-in apt-get that notes each call: a
# package build stops with the install line instead of calling it.
mkdir "$work/root"
printf '#!/bin/sh\necho 0\n' >"$work/root/id"
printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$work/apt-get-calls" >"$work/root/apt-get"
chmod +x "$work/root/id" "$work/root/apt-get"
as_root() {  # as_root VARIABLE=VALUE...: make test's packages, python3 hidden
  rm -f "$work/apt-get-calls"
  status=0
  env -u DEB_HOST_ARCH -u DEB_BUILD_OPTIONS -u DESTDIR -u BST_SETUP_INSTALL PATH="$work/root:$work/bin:$PATH" \
    HIDE=python3 "$@" "$copy/tools/setup.sh" packages test >"$log" 2>&1 ||
    status=$?
}
as_root BST_SETUP_INSTALL=yes
[ -s "$work/apt-get-calls" ] || fail "root outside a package build did not call apt-get: $(cat "$log")"
# The stand-in apt-get fails: the setup stops, and its last line says so.
{ [ $status -ne 0 ] && [[ $(tail -n 1 "$log") == "setup: apt-get update failed"* ]]; } ||
  fail "a failed apt-get update does not end the setup with a line that says so: $(cat "$log")"
as_root BST_SETUP_INSTALL=yes APT_CONFIG=$work/apt.conf
[ "$(head -n 1 "$work/apt-get-calls")" = "-q -o DPkg::Lock::Timeout=600 update" ] ||
  fail "with empty package lists root did not update them first: $(cat "$work/apt-get-calls")"
grep -q "package lists are empty" "$log" || fail "root updates empty package lists without saying so: $(cat "$log")"
for package_build in DEB_HOST_ARCH=amd64 DEB_BUILD_OPTIONS=nocheck DESTDIR=/tmp/stage BST_SETUP_INSTALL=no; do
  as_root "$package_build"
  [ ! -e "$work/apt-get-calls" ] || fail "with $package_build root called apt-get $(cat "$work/apt-get-calls")"
  { [ $status -ne 0 ] && install_line_names python3; } ||
    fail "with $package_build root got no install line: $(cat "$log")"
done

setup configure run dev "${fast[@]}" -DCMAKE_CXX_COMPILER=/nonexistent/c++
[ $status -ne 0 ] || fail "a configure with a compiler that does not exist succeeded"
setup configure run dev "${fast[@]}"
[ $status -eq 0 ] || fail "the configure after a bad compiler failed: $(tail -n 5 "$log")"

if [ $failures -ne 0 ]; then
  exit 1
fi
echo "setup paths: all passed"
