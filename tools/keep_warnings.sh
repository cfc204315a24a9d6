#!/bin/sh
# SPDX-License-Identifier: MIT
# Put in front of every compile of the build folder that `make run` and
# `make test` share (BST_KEEP_WARNINGS, which the preset dev sets): runs the
# compile command it is given and keeps what the compiler said beside the
# object, in OBJECT.warnings. Warnings are errors in the tests, not in
# `make run`: with the notes, the test compile_warnings fails on a warning
# of a file that `make run` compiled before, with no second build of the
# same files with -Werror.
#
#   keep_warnings.sh COMPILER ARG...   the compile (-o OBJECT among the arguments)
#   keep_warnings.sh --check BUILD     the test: lists every object of BUILD
#                                      compiled with a warning; fails if any
if [ "${1-}" = --check ]; then
  count=0
  IFS='
'  # one note a line: a folder's name may hold blanks
  for note in $(find "$2" -name '*.warnings' -size +0 | sort); do
    [ -e "${note%.warnings}" ] || continue  # the compile failed: no object, no warning of it
    cat "$note"
    count=$((count + 1))
  done
  if [ $count -ne 0 ]; then
    echo "warnings are errors in the tests; objects compiled with warnings (above): $count"
    exit 1
  fi
  echo "no warnings"
  exit 0
fi

object=
previous=
for argument in "$@"; do
  [ "$previous" = -o ] && object=$argument
  previous=$argument
done
[ -n "$object" ] || exec "$@"

status=0
"$@" 2>"$object.warnings" || status=$?
cat "$object.warnings" >&2
exit $status
