#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Line and branch coverage of src/ for the whole test suite (`make coverage`).
# Builds the coverage preset (gcov counters, -O0) in build-coverage/, runs
# every test there, then prints gcovr's tables: lines, then branches, each
# with the line numbers that no test reached. It is a map of what the tests
# reach, not a target to meet.
#
# Branches that the compiler adds for exceptions and those it proves
# unreachable are left out of the count; the rest are the program's own.
# Arguments are handed to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh configure coverage coverage "$@" </dev/null
cmake --build --preset coverage </dev/null >&2

# Counters add up from run to run: start from zero.
find build-coverage -name '*.gcda' -delete

status=0
ctest --preset coverage || status=$?

report=(gcovr --root . --object-directory build-coverage --filter 'src/' --exclude-throw-branches
        --exclude-unreachable-branches)
echo
echo "Line coverage of src/"
"${report[@]}"
echo
echo "Branch coverage of src/"
"${report[@]}" --branches
if [ "$status" -ne 0 ]; then
  echo "some tests failed: the figures above miss what they would have reached" >&2
fi
exit "$status"
