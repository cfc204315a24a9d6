#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A staged install of the build folder BUILD, as a packager makes it
# (DESTDIR, prefix /usr), holds the program, its manual page, the licence and
# the examples without their .args files; the uninstall script then leaves
# DESTDIR as it was before, a file of another package in usr/bin included,
# and a second uninstall succeeds with nothing to do.
# Without DESTDIR it removes the files and the program's doc folder only.
#
#   install_test.sh BUILD
set -euo pipefail
build=$1
CMAKE=${CMAKE:-cmake}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

mkdir -p "$stage/usr/bin"
touch "$stage/usr/bin/another-program"
DESTDIR=$stage "$CMAKE" --install "$build" --prefix /usr >/dev/null

doc=$stage/usr/share/doc/bst-tester
for file in usr/bin/bst-tester usr/share/man/man1/bst-tester.1 usr/share/doc/bst-tester/LICENSE; do
  [ -f "$stage/$file" ] || fail "$file is not installed"
done
cmp -s "$source_dir/LICENSE" "$doc/LICENSE" || fail "the installed LICENSE is not the project's"
for script in "$source_dir"/examples/*.txt; do
  name=$(basename "$script" .txt)
  [ -f "$doc/examples/$name.txt" ] && [ -f "$doc/examples/$name.out" ] || fail "example $name is not installed"
done
[ -z "$(find "$stage" -name '*.args')" ] || fail "the examples' .args files are installed: $(find "$stage" -name '*.args')"

DESTDIR=$stage "$CMAKE" -DMANIFEST="$build/install_manifest.txt" -P "$source_dir/tools/uninstall.cmake" >/dev/null
left=$(cd "$stage" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./usr ./usr/bin ./usr/bin/another-program " ] || fail "the uninstall left or took away: $left"
[ ! -e "$build/install_manifest.txt" ] || fail "the manifest is still there after the uninstall"
# Twice is not an error: the second says there is nothing to uninstall.
again=$(DESTDIR=$stage "$CMAKE" -DMANIFEST="$build/install_manifest.txt" -P "$source_dir/tools/uninstall.cmake" 2>&1) ||
  fail "a second uninstall failed: $again"
[[ $again == *"Nothing to uninstall"* ]] || fail "a second uninstall does not say there is nothing to uninstall: $again"

# Into a prefix of its own, no DESTDIR: the shared folders stay, the
# program's doc folder goes.
env -u DESTDIR "$CMAKE" --install "$build" --prefix "$stage/prefix" >/dev/null
env -u DESTDIR "$CMAKE" -DMANIFEST="$build/install_manifest.txt" -P "$source_dir/tools/uninstall.cmake" >/dev/null
left=$(cd "$stage/prefix" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ') || left="(the prefix itself)"
[ "$left" = "./bin ./share ./share/doc ./share/man ./share/man/man1 " ] || fail "the uninstall from a prefix left: $left"

if [ $failures -ne 0 ]; then
  exit 1
fi
echo "install and uninstall: all passed"
