#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The instruction-count guard: counts, under valgrind, the instructions of W1
# at 66,667 values (w1-guard.txt), of W4 and of one short run (session.txt),
# each of the shell and of a floor built from the same sources with the same
# compiler and flags, and fails when a ratio exceeds its bound in
# bench/count_bounds.txt. Instruction counts are exact and the same on every
# run whatever the machine's load, so the check is deterministic; ratios, so
# that another compiler or valgrind moves both sides. CI runs it (.ci/run),
# and so does make bench. About half a minute on 2 cores from a clean
# checkout, most of it the build.
#
#   bench/count_guard.sh [CMAKE-ARG]...
#
# GUARD_BUILD: the build folder (default build-guard), configured as
# RelWithDebInfo, the build type of `make build` and `make install`: what
# users run. CMAKE-ARGs are handed to its configure. It needs valgrind (which
# `tools/setup.sh packages test`, and so `make test`, installs) and the
# benchmarks' packages (installed here through tools/setup.sh).
# Exit status: 0 when every figure is within its bound, 1 when one is not
# or an output differs from bench/checksums.txt, 2 when it could not count.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${GUARD_BUILD:-build-guard}
WORK=$BUILD/guard
say() { printf 'count guard: %s\n' "$*" >&2; }

tools/setup.sh packages bench </dev/null
if ! command -v valgrind >/dev/null 2>&1; then
  say "valgrind is missing: tools/setup.sh packages test installs it"
  exit 2
fi

say "building in $BUILD (RelWithDebInfo)"
mkdir -p "$BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBST_BENCHMARKS=ON -DBUILD_TESTING=OFF \
  "$@" </dev/null >"$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log" >&2; exit 2; }
cmake --build "$BUILD" --target bst-tester bst-yardstick bst-floor-draw bst-floor-tree bst-floor-session </dev/null >&2

mkdir -p "$WORK"
rm -f "$WORK"/*.cg
python3 bench/make_workloads.py --guard "$WORK"

# The shell's outputs first: a count of a program that answers wrongly
# guards nothing.
status=0
for file in w1-guard.txt w4.txt session.txt; do
  "$BUILD/bst-tester" <"$WORK/$file" >"$WORK/out"
  got="$(stat -c %s "$WORK/out") $(sha256sum "$WORK/out" | cut -d' ' -f1)"
  rm -f "$WORK/out"
  expected=$(awk -v file="$file" '!/^#/ && $1 == file { print $2 " " $3 }' bench/checksums.txt)
  if [ "$got" != "$expected" ]; then
    say "OUTPUT DIFFERS on $file: $got, bench/checksums.txt has ${expected:-nothing}"
    status=1
  fi
done

# count NAME INPUT PROGRAM [ARG]...: the program's instructions, its output
# into a pipe read by cat, the way answers mostly leave the shell. With
# CLEAN=1, in an empty environment, so that neither side of a ratio reads
# the variables of the shell that runs the guard.
count() {
  local name=$1 input=$2
  shift 2
  ${CLEAN:+env -i} "$(command -v valgrind)" --tool=cachegrind --cache-sim=no \
    --cachegrind-out-file="$WORK/$name.cg" --log-file="$WORK/$name.log" "$@" <"$input" | cat >/dev/null
}
count w1-guard-shell "$WORK/w1-guard.txt" "$BUILD/bst-tester" &
count w1-guard-literal "$WORK/w1-guard.txt" "$BUILD/bench/bst-yardstick" &
count w1-guard-tree-floor /dev/null "$BUILD/bench/bst-floor-tree" "$WORK/w1-guard-ops.bin" &
count w4-shell "$WORK/w4.txt" "$BUILD/bst-tester" &
count w4-literal-batched /dev/null "$BUILD/bench/bst-floor-draw" 11 10 &
# A short run is mostly the loader's work and the program's first steps: what
# the program's size, its relocations and its start cost.
CLEAN=1 count session-shell "$WORK/session.txt" "$BUILD/bst-tester" &
CLEAN=1 count session-floor "$WORK/session.txt" "$BUILD/bench/bst-floor-session" &
for job in $(jobs -p); do
  wait "$job" || { say "a count failed: see $WORK/*.log"; exit 2; }
done

# The compiler the build used, as the bounds name it: gcc-12, clang-14.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
family=gcc
"$cxx" --version 2>/dev/null | head -n 1 | grep -q clang && family=clang
compiler="$family-$("$cxx" -dumpversion 2>/dev/null | cut -d. -f1)"
say "bounds for $compiler"
python3 bench/counts.py --guard bench/count_bounds.txt "$WORK" "$compiler" || status=1
exit $status
