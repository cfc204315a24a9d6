#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `make bench`: builds the release preset, writes the workloads, checks every
# workload's output against bench/checksums.txt, times the shell against the
# floors and the literal build (whole processes, in alternation, wall and
# processor time round by round), counts instructions under cachegrind and
# runs the instruction-count guard (bench/count_guard.sh), runs the
# micro-benchmarks and ends with the table of figures, targets and verdicts.
# About ten minutes. Exits with status 1 when an output differs or the guard
# fails; the timed targets are reported, never enforced.
#
# Knobs (environment):
#   BENCH_PARTS          the parts to run, of: session w4 w2 w1 w3 scale counts
#                        teach check micro (default all; the checksums always run)
#   BENCH_SCALE          1: the scale table goes up to 10 million values too
#                        (its workload is written once, in about a minute)
#   BENCH_SESSION_RUNS   rounds of the 10-line script, each 10 runs of shell and
#                        of floor (300)
#   BENCH_W4_ROUNDS, BENCH_W2_ROUNDS, BENCH_W1_ROUNDS, BENCH_W1_PAIR_ROUNDS,
#   BENCH_W1_SHELL_ROUNDS, BENCH_W3_ROUNDS, BENCH_SCALE_ROUNDS
#                        rounds of the alternating runs (40, 10, 9, 16, 24, 4, 5)
#   BENCH_MIN_TIME       seconds per micro-benchmark (0.2)
#   BENCH_FILTER         a regex handed to the micro-benchmarks' --benchmark_filter
#   BENCH_BUILD          the build folder (default build-release, the release
#                        preset; any other is configured with the same options)
#
# Arguments are handed to CMake when the release preset is configured, as
# CMAKE_ARGS of `make bench` are.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BENCH_BUILD:-build-release}
WORK=$BUILD/workloads
RESULTS=$BUILD/bench-results
FIGURES=$RESULTS/figures.tsv
PARTS=" ${BENCH_PARTS:-session w4 w2 w1 w3 scale counts teach check micro} "
LARGE_SCALE=${BENCH_SCALE:-0}
SESSION_RUNS=${BENCH_SESSION_RUNS:-300}
W4_ROUNDS=${BENCH_W4_ROUNDS:-40}
W2_ROUNDS=${BENCH_W2_ROUNDS:-10}
W1_ROUNDS=${BENCH_W1_ROUNDS:-9}
W1_PAIR_ROUNDS=${BENCH_W1_PAIR_ROUNDS:-16}
W1_SHELL_ROUNDS=${BENCH_W1_SHELL_ROUNDS:-24}
W3_ROUNDS=${BENCH_W3_ROUNDS:-4}
SCALE_ROUNDS=${BENCH_SCALE_ROUNDS:-5}
MIN_TIME=${BENCH_MIN_TIME:-0.2}
TESTER=$BUILD/bst-tester
YARDSTICK=$BUILD/bench/bst-yardstick
MICRO=$BUILD/bench/bst-bench
INTERLEAVE=$BUILD/bench/bst-interleave
FLOOR_SESSION=$BUILD/bench/bst-floor-session
FLOOR_WRITE=$BUILD/bench/bst-floor-write
FLOOR_CHAIN=$BUILD/bench/bst-floor-chain
FLOOR_TREE=$BUILD/bench/bst-floor-tree
FLOOR_DRAW=$BUILD/bench/bst-floor-draw
ALT_SET=$BUILD/bench/bst-alt-set
ALT_DICT=bench/alternatives/dict_shell.py
COUNTS=$RESULTS/counts
SINK_FILE=$RESULTS/sink.out  # the file case: a file on the build folder's file system
FLOOR_BLOCKS="4096 16384 65536 1048576"  # the output floors' write sizes, handed to summary.py too
LARGE=scale-10000000.txt

section() { printf '\n== %s\n' "$*"; }
STARTED="$(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
wanted() { [[ $PARTS == *" $1 "* ]]; }

section "Build ($BUILD, Release, with the benchmarks)"
if [ "$BUILD" = build-release ]; then
  tools/setup.sh configure bench release "$@" </dev/null
  cmake --build --preset release </dev/null >&2
else
  tools/setup.sh packages bench </dev/null
  test -f "$BUILD/CMakeCache.txt" || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBST_BENCHMARKS=ON -DBUILD_TESTING=OFF </dev/null >&2
  cmake --build "$BUILD" </dev/null >&2
fi

section "Workloads ($WORK)"
mkdir -p "$WORK" "$RESULTS"
if [ ! -f "$WORK/.written" ] || [ bench/make_workloads.py -nt "$WORK/.written" ]; then
  python3 bench/make_workloads.py "$WORK"
  python3 bench/make_workloads.py --small "$WORK"
  touch "$WORK/.written"
fi
if [ "$LARGE_SCALE" = 1 ] && { [ ! -f "$WORK/$LARGE" ] || [ bench/make_workloads.py -nt "$WORK/$LARGE" ]; }; then
  python3 bench/make_workloads.py --large "$WORK"
fi
# The largest scale workload only when asked for.
mapfile -t WORKLOADS < <(awk -v large="$LARGE" -v all="$LARGE_SCALE" \
  '!/^#/ && NF == 3 && ($1 != large || all == 1) { print $1 }' bench/checksums.txt)
for file in "${WORKLOADS[@]}"; do
  printf '  %-22s %10d bytes\n' "$file" "$(stat -c %s "$WORK/$file")"
done

section "Output checksums (sha256 of standard output, against bench/checksums.txt)"
mismatches=0
check_output() {  # check_output LABEL BINARY FILE OUTFILE
  local label=$1 binary=$2 file=$3 out=$4 sum bytes expected
  "$binary" <"$WORK/$file" >"$out"
  sum=$(sha256sum "$out" | cut -d' ' -f1)
  bytes=$(stat -c %s "$out")
  expected=$(awk -v file="$file" '!/^#/ && $1 == file { print $2 " " $3 }' bench/checksums.txt)
  if [ "$bytes $sum" = "$expected" ]; then
    printf '  %-24s %11d bytes  %s  ok\n' "$label" "$bytes" "$sum"
  else
    printf '  %-24s %11d bytes  %s  OUTPUT DIFFERS: bench/checksums.txt has %s\n' "$label" "$bytes" "$sum" \
      "${expected:-nothing}"
    mismatches=$((mismatches + 1))
  fi
}
for file in "${WORKLOADS[@]}"; do
  check_output "$file" "$TESTER" "$file" "$WORK/${file%.txt}.out"
done
# The literal build and the alternatives must print the very same bytes, or
# the race is unfair.
for name in w1 w1-shell; do
  check_output "$name.txt (literal build)" "$YARDSTICK" $name.txt "$WORK/$name-yardstick.out"
  rm -f "$WORK/$name-yardstick.out"
done
if wanted w1; then
  check_output "w1.txt (std::set loop)" "$ALT_SET" w1.txt "$WORK/w1-alt.out"
  check_output "w1.txt (Python dict)" "$ALT_DICT" w1.txt "$WORK/w1-alt.out"
  rm -f "$WORK/w1-alt.out"
fi
# W4's and W1-shell's outputs stay: the floors write them. The others go.
for file in "${WORKLOADS[@]}"; do
  [ "$file" = w4.txt ] || [ "$file" = w1-shell.txt ] || rm -f "$WORK/${file%.txt}.out"
done

# Every figure comes from bst-interleave: whole processes, the shell and its
# floor or yardstick in alternation, medians. Output goes where the label
# says: "cat", a pipe read by cat (what a reader of the shell's answers
# sees); "file", a file; "null", /dev/null; with neither, a pipe the driver
# drains.
: >"$FIGURES"
interleave() {  # interleave TITLE ROUNDS WARMUP -- LABEL INPUT PROGRAM [ARG]... [-- ...]
  local title=$1 rounds=$2 warmup=$3
  shift 3
  section "$title"
  "$INTERLEAVE" "$rounds" "$warmup" "$FIGURES" "$@"
}

# floor_runs NAME SAVED SINK OUTPUT: the floor's commands for one sink, the
# saved output written in each block size, and its load-only run.
floor_runs() {
  local name=$1 saved=$2 sink=$3 output=$4 block
  for block in $FLOOR_BLOCKS; do
    printf '%s\0' -- "$name floor $block, $sink" /dev/null "$output" "$FLOOR_WRITE" "$saved" block "$block"
  done
  printf '%s\0' -- "$name floor load only, $sink" /dev/null "$output" "$FLOOR_WRITE" "$saved" load-only
}

if wanted session; then
  section "One run of a 10-line script: bst-tester and its floor, 10 runs of each a round"
  "$INTERLEAVE" -r 10 "$SESSION_RUNS" 5 "$FIGURES" \
    -- "session bst-tester" "$WORK/session.txt" drain "$TESTER" \
    -- "session floor" "$WORK/session.txt" drain "$FLOOR_SESSION"
fi
if wanted w4; then
  w4_args=()
  for sink in file cat; do
    output=$([ $sink = file ] && echo "$SINK_FILE" || echo cat)
    w4_args+=(-- "W4 bst-tester, $sink" "$WORK/w4.txt" "$output" "$TESTER")
    w4_args+=(-- "W4 bst-tester no p, $sink" "$WORK/w4-noprint.txt" "$output" "$TESTER")
    mapfile -d '' -O "${#w4_args[@]}" w4_args < <(floor_runs W4 "$WORK/w4.out" $sink "$output")
  done
  interleave "W4: ten drawings of a perfect tree, and the floor writing the same bytes; into a file and into cat" \
    "$W4_ROUNDS" 1 "${w4_args[@]}"
  # The same into cat with the program and cat pinned, on two processors and
  # on one: what a pipe costs depends on it, and unpinned runs mix the two.
  read -r next_to_last last < <(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(c[-2] if len(c) > 1 else c[-1], c[-1])')
  for placing in "two processors:$next_to_last,$last" "one processor:$last,$last"; do
    sink="cat, ${placing%%:*}"
    pinned_args=(-- "W4 bst-tester, $sink" "$WORK/w4.txt" cat "$TESTER"
                 -- "W4 bst-tester no p, $sink" "$WORK/w4-noprint.txt" cat "$TESTER")
    mapfile -d '' -O "${#pinned_args[@]}" pinned_args < <(floor_runs W4 "$WORK/w4.out" "$sink" cat)
    section "W4 into cat, the program and cat pinned to ${placing%%:*} (CPUs ${placing#*:})"
    "$INTERLEAVE" -p "${placing#*:}" "$W4_ROUNDS" 1 "$FIGURES" "${pinned_args[@]}"
  done
fi
if wanted w2; then
  interleave "W2: a chain of 20000, and the floor's plain inserts (both also in balanced order)" "$W2_ROUNDS" 1 \
    -- "W2 bst-tester" "$WORK/w2.txt" drain "$TESTER" \
    -- "W2 bst-tester balanced" "$WORK/w2-balanced.txt" drain "$TESTER" \
    -- "W2 floor chain" /dev/null drain "$FLOOR_CHAIN" chain 20000 \
    -- "W2 floor balanced" /dev/null drain "$FLOOR_CHAIN" balanced 20000
fi
if wanted w1; then
  interleave "W1: bst-tester and the yardstick; empty runs for the memory baseline" 20 1 \
    -- "empty bst-tester" /dev/null cat "$TESTER" \
    -- "empty yardstick" /dev/null cat "$YARDSTICK"
  # The shell's own pace: W1-shell into /dev/null (W1's lines on a small
  # tree) shared out over its 16 KiB blocks of answers, and turned into steps
  # of busy work that take as long, for the paced output floors: work, not
  # time, so that it slows down and speeds up with the machine as the shell's
  # own work does.
  section "The shell's own pace: W1-shell into /dev/null"
  "$INTERLEAVE" 3 0 "$RESULTS/pace.tsv" -- "W1-shell pace" "$WORK/w1-shell.txt" /dev/null "$TESTER"
  pace_of() {  # pace_of SHARES: the median run's microseconds over SHARES
    python3 -c 'import statistics, sys
wall = [float(x) for x in open(sys.argv[1]).read().split("\t")[2].split(",")]
print(f"{statistics.median(wall) * 1e6 / int(sys.argv[2]):.4f}")' "$RESULTS/pace.tsv" "$1"
  }
  block_pace=$(pace_of $((($(stat -c %s "$WORK/w1-shell.out") + 16383) / 16384)))
  rm -f "$RESULTS/pace.tsv"
  steps=$("$FLOOR_WRITE" calibrate "$block_pace")
  printf '  a 16 KiB block of answers every %s µs (%s steps of busy work)\n' "$block_pace" "$steps"
  section "W1: bst-tester, the tree floor (W1's tree operations alone), bare and fenced, the literal build, a std::set loop, a Python dict"
  "$INTERLEAVE" "$W1_ROUNDS" 0 "$FIGURES" \
    -- "W1 bst-tester, cat" "$WORK/w1.txt" cat "$TESTER" \
    -- "W1 tree floor" /dev/null drain "$FLOOR_TREE" "$WORK/w1-ops.bin" \
    -- "W1 tree floor, fenced" /dev/null drain "$FLOOR_TREE" "$WORK/w1-ops.bin" fenced \
    -- "W1 yardstick, cat" "$WORK/w1.txt" cat "$YARDSTICK" \
    -- "W1 std::set loop, cat" "$WORK/w1.txt" cat "$ALT_SET" \
    -- "W1 Python dict, cat" "$WORK/w1.txt" cat "$(command -v python3)" "$ALT_DICT"
  # W1's target on rounds of the shell and the tree floor alone: one right
  # after the other, so that the host's changes of speed, which on a shared
  # machine move a W1 run by half within a minute, fall on both sides of a
  # round's ratio and not on one of them only, as they do when four other
  # programs' runs come between the two.
  section "W1 against the tree floor: the two alone, one right after the other, for the target"
  "$INTERLEAVE" "$W1_PAIR_ROUNDS" 0 "$FIGURES" \
    -- "W1 pair bst-tester, cat" "$WORK/w1.txt" cat "$TESTER" \
    -- "W1 pair tree floor" /dev/null drain "$FLOOR_TREE" "$WORK/w1-ops.bin"
  # What W1's answers cost on their way out, timed on W1-shell (W1's lines
  # and as many answer bytes, without the tree's cache misses, which move a
  # W1 run by more than its whole output costs): into /dev/null the answers
  # cost only their making, so the run less it is what the pipe or the file
  # costs.
  # The floors run in the same rounds as the shell, so that a change in the
  # machine's speed falls on both sides of the ratio alike. The paced floors
  # write the same blocks as slowly as the shell makes them (the pace above),
  # its 16 KiB and four times that.
  section "W1-shell: the answers into a file, into cat and into /dev/null; the floors writing them; the yardstick"
  w1_shell_args=(
    -- "W1-shell bst-tester, cat" "$WORK/w1-shell.txt" cat "$TESTER"
    -- "W1-shell bst-tester, file" "$WORK/w1-shell.txt" "$SINK_FILE" "$TESTER"
    -- "W1-shell bst-tester, null" "$WORK/w1-shell.txt" /dev/null "$TESTER"
  )
  for sink in file cat; do
    output=$([ $sink = file ] && echo "$SINK_FILE" || echo cat)
    mapfile -d '' -O "${#w1_shell_args[@]}" w1_shell_args < <(floor_runs W1-shell "$WORK/w1-shell.out" $sink "$output")
  done
  w1_shell_args+=(-- "W1-shell paced floor 16384, cat" /dev/null cat "$FLOOR_WRITE" "$WORK/w1-shell.out" block 16384 \
    pace "$steps")
  w1_shell_args+=(-- "W1-shell paced floor 65536, cat" /dev/null cat "$FLOOR_WRITE" "$WORK/w1-shell.out" block 65536 \
    pace $((steps * 4)))
  "$INTERLEAVE" "$W1_SHELL_ROUNDS" 1 "$FIGURES" "${w1_shell_args[@]}"
  "$INTERLEAVE" "$W1_ROUNDS" 0 "$FIGURES" \
    -- "W1-shell yardstick, cat" "$WORK/w1-shell.txt" cat "$YARDSTICK"
fi
if wanted w3; then
  w3_args=()
  for n in 20000 40000; do
    w3_args+=(-- "W3-$n" "$WORK/w3-$n.txt" drain "$TESTER")
    w3_args+=(-- "W3-$n no p" "$WORK/w3-$n-noprint.txt" drain "$TESTER")
    w3_args+=(-- "W3-$n p x100" "$WORK/w3-$n-p100.txt" drain "$TESTER")
  done
  interleave "W3: zigzags of 20000 and 40000, drawn once, never and 100 times" "$W3_ROUNDS" 0 "${w3_args[@]}"
fi
if wanted scale; then
  scale_args=(-- "scale empty" /dev/null cat "$TESTER")
  for file in "${WORKLOADS[@]}"; do
    [[ $file == scale-* ]] && scale_args+=(-- "${file%.txt}" "$WORK/$file" cat "$TESTER")
  done
  interleave "Scale: random values inserted 80 a line, then s, h, I; into cat" "$SCALE_ROUNDS" 0 "${scale_args[@]}"
fi

guard_failed=0
if wanted counts; then
  # Instructions and simulated cache misses: exact and the same from run to
  # run, whatever the machine's load. The caches are set, not taken from the
  # processor, so that every machine counts alike: a first-level data cache
  # of 32 KiB, 8-way, and a last level of 1 MiB, 16-way, a core's L2 here.
  section "Counts (valgrind cachegrind, the release build; output into a pipe read by cat)"
  mkdir -p "$COUNTS"
  rm -f "$COUNTS"/*.cg
  count() {  # count NAME INPUT PROGRAM [ARG]...
    local name=$1 input=$2
    shift 2
    valgrind --tool=cachegrind --cache-sim=yes --I1=32768,8,64 --D1=32768,8,64 --LL=1048576,16,64 \
      --cachegrind-out-file="$COUNTS/$name.cg" "$@" <"$input" 2>"$COUNTS/$name.log" | cat >/dev/null
  }
  count w1-guard-shell "$WORK/w1-guard.txt" "$TESTER" &
  count w1-guard-literal "$WORK/w1-guard.txt" "$YARDSTICK" &
  count w1-guard-tree-floor /dev/null "$FLOOR_TREE" "$WORK/w1-guard-ops.bin" &
  count w4-shell "$WORK/w4.txt" "$TESTER" &
  count w4-literal-batched /dev/null "$FLOOR_DRAW" 11 10 &
  wait
  python3 bench/counts.py "$COUNTS"
  section "The instruction-count guard (bench/count_guard.sh: its own RelWithDebInfo build, as CI runs it)"
  bench/count_guard.sh || guard_failed=1
fi

if wanted teach; then
  section "The teaching mode against the plain shell on the same scripts (bench/teach/teach_bench.py)"
  python3 bench/teach/teach_bench.py "$TESTER" --rounds 3
fi

if wanted check; then
  section "The check against its floor, its jobs, and the runs a shrinking costs (bench/check/check_bench.py)"
  python3 bench/check/check_bench.py "$TESTER" examples/tree-module ||
    section "THE CHECK MISSED A TARGET OR FAILED: see its section above (reported, not enforced)"
fi

if wanted micro; then
  section "Micro-benchmarks (Google Benchmark; module output to /dev/null)"
  "$MICRO" --benchmark_min_time="$MIN_TIME" ${BENCH_FILTER:+--benchmark_filter="$BENCH_FILTER"}
fi

if [ "$mismatches" -gt 0 ]; then
  section "$mismatches OUTPUT CHECK(S) FAILED: see the checksum section above"
else
  section "Every output matched its checksum"
fi
[ "$guard_failed" -eq 0 ] || section "THE INSTRUCTION-COUNT GUARD FAILED: see its section above"

section "Summary"
counts_args=()
wanted counts && counts_args=(--counts "$COUNTS")  # never the counts of an earlier run
python3 bench/summary.py --started "$STARTED" "${counts_args[@]}" "$FIGURES" $FLOOR_BLOCKS
rm -f "$SINK_FILE"
[ "$mismatches" -eq 0 ] && [ "$guard_failed" -eq 0 ]
