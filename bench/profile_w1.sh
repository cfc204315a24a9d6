#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Profiles W1: where the time of a million inserts, finds and deletes goes.
# Not part of `make bench` (it takes a minute or two and writes ~150 MB of
# perf data). Builds the release flags plus -g, which changes no instruction,
# in build-release/profile, then:
#   1. perf, sampling the cpu-clock software event (this machine's virtual CPU
#      has no hardware counters) with DWARF call chains, the output into a
#      pipe; bench/perf_w1.py sorts the samples into the parts of a run;
#   2. callgrind, counting instructions, on W1 at 100,000 values.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build-release/profile
WORK=build-release/workloads
OUT=build-release/bench-results
mkdir -p "$WORK" "$OUT"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
  -DBUILD_TESTING=OFF -DBST_BENCHMARKS=OFF </dev/null >&2
cmake --build "$BUILD" --target bst-tester </dev/null >&2
[ -f "$WORK/w1.txt" ] || python3 bench/make_workloads.py "$WORK"
[ -f "$WORK/w1-small.txt" ] || python3 bench/make_workloads.py --small "$WORK"

if perf record -e cpu-clock -o "$OUT/perf-probe.data" -- true >/dev/null 2>&1; then
  echo "== perf, W1 (cpu-clock samples, self time by part of the run)"
  perf record -e cpu-clock -F 4000 --call-graph dwarf,8192 -o "$OUT/perf-w1.data" \
    -- "$BUILD/bst-tester" <"$WORK/w1.txt" 2>"$OUT/perf-record.log" | cat >/dev/null
  perf script -i "$OUT/perf-w1.data" -F ip,sym,srcline --inline 2>/dev/null | python3 bench/perf_w1.py src
  echo
  echo "== perf report, flat (self time by symbol)"
  perf report -i "$OUT/perf-w1.data" --no-children --sort sym --stdio 2>/dev/null |
    grep -E '^ +[0-9.]+%' | head -n 25 || true
else
  echo "perf cannot record here: skipped"
fi
rm -f "$OUT/perf-probe.data"

if command -v valgrind >/dev/null 2>&1; then
  echo
  echo "== callgrind, W1 at 100,000 values (instructions, inclusive)"
  valgrind --tool=callgrind --callgrind-out-file="$OUT/callgrind-w1-small.out" \
    "$BUILD/bst-tester" <"$WORK/w1-small.txt" >/dev/null 2>"$OUT/callgrind.log"
  callgrind_annotate --inclusive=yes "$OUT/callgrind-w1-small.out" 2>/dev/null |
    grep -E '^ *[0-9,]+ \( *[0-9.]+%\)' | head -n 30 || true
fi
