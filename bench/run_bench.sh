#!/usr/bin/env bash
# `make bench`: builds the release preset, writes the workloads, checks every
# workload's output against the checksums in bench/README.md, times the real
# binary on each workload as a whole process with hyperfine (the median of
# several runs), measures W1's peak resident memory, then runs the
# micro-benchmarks. Takes a few minutes; nothing here is a test.
#
# Knobs (environment): BENCH_RUNS (runs per workload, default 10),
# BENCH_W1_RUNS (default 10), BENCH_W1_PAIRS (alternating W1 runs of the shell
# and the yardstick, default 6), BENCH_MIN_TIME (seconds per micro-benchmark,
# default 0.2), BENCH_FILTER (a regex handed to --benchmark_filter).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build-release
WORK=$BUILD/workloads
RESULTS=$BUILD/bench-results
RUNS=${BENCH_RUNS:-10}
W1_RUNS=${BENCH_W1_RUNS:-10}
W1_PAIRS=${BENCH_W1_PAIRS:-6}
MIN_TIME=${BENCH_MIN_TIME:-0.2}
TESTER=$BUILD/bst-tester
YARDSTICK=$BUILD/bench/bst-yardstick
MICRO=$BUILD/bench/bst-bench

section() { printf '\n== %s\n' "$*"; }

section "Build (release preset)"
test -f $BUILD/CMakeCache.txt || cmake --preset release </dev/null >&2
cmake --build --preset release </dev/null >&2

if ! command -v hyperfine >/dev/null 2>&1; then
  echo "hyperfine is missing: installing it with apt-get" >&2
  apt-get update >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y hyperfine >&2
fi
# Piped output is what the shell buffers fully; hyperfine reads it and throws
# it away. Versions without --output=pipe get an explicit pipe into cat.
if hyperfine --help 2>/dev/null | grep -q 'pipe:'; then
  OUTPUT_OPTION=(--output=pipe)
  SINK=""
else
  OUTPUT_OPTION=()
  SINK=" | cat >/dev/null"
fi

section "Workloads ($WORK)"
mkdir -p "$WORK" "$RESULTS"
if [ ! -f "$WORK/.written" ] || [ bench/make_workloads.py -nt "$WORK/.written" ]; then
  python3 bench/make_workloads.py "$WORK"
  touch "$WORK/.written"
fi
WORKLOADS=(w1 w1-shell w2 w3-20000 w3-20000-noprint w3-20000-p100 w3-40000 w3-40000-noprint w3-40000-p100 w4 w4-noprint)
for name in "${WORKLOADS[@]}"; do
  printf '  %-20s %10d bytes\n' "$name.txt" "$(stat -c %s "$WORK/$name.txt")"
done

section "Output checksums (sha256 of standard output, against bench/README.md)"
# The expected sum of a workload is the 64-digit hex number on its row of the
# checksum table in bench/README.md.
expected_sum() { grep -F "| \`$1.txt\` |" bench/README.md | grep -oE '\b[0-9a-f]{64}\b' | head -n 1 || true; }

mismatches=0
check_output() {  # check_output LABEL BINARY WORKLOAD OUTFILE
  local label=$1 binary=$2 name=$3 out=$4
  "$binary" <"$WORK/$name.txt" >"$out"
  local sum bytes expected
  sum=$(sha256sum "$out" | cut -d' ' -f1)
  bytes=$(stat -c %s "$out")
  expected=$(expected_sum "$name")
  if [ -z "$expected" ]; then
    printf '  %-22s %s %11d bytes  NO CHECKSUM IN bench/README.md\n' "$label" "$sum" "$bytes"
    mismatches=$((mismatches + 1))
  elif [ "$sum" = "$expected" ]; then
    printf '  %-22s %s %11d bytes  ok\n' "$label" "$sum" "$bytes"
  else
    printf '  %-22s %s %11d bytes  OUTPUT DIFFERS: bench/README.md has %s\n' "$label" "$sum" "$bytes" "$expected"
    mismatches=$((mismatches + 1))
  fi
}
for name in "${WORKLOADS[@]}"; do
  check_output "$name" "$TESTER" "$name" "$WORK/$name.out"
done
# The yardstick must print the very same bytes, or the race is unfair.
for name in w1 w1-shell; do
  check_output "$name (yardstick)" "$YARDSTICK" $name "$WORK/$name-yardstick.out"
  if ! cmp -s "$WORK/$name.out" "$WORK/$name-yardstick.out"; then
    echo "  THE YARDSTICK'S OUTPUT DIFFERS FROM THE SHELL'S: $(cmp "$WORK/$name.out" "$WORK/$name-yardstick.out" || true)"
    mismatches=$((mismatches + 1))
  fi
  rm -f "$WORK/$name-yardstick.out"
done
# Only W4's output is needed again (for the cat comparison); W1's is large.
for name in "${WORKLOADS[@]}"; do
  [ "$name" = w4 ] || rm -f "$WORK/$name.out"
done

section "Peak resident memory on W1 (a million nodes at the peak)"
if [ -x /usr/bin/time ]; then
  for binary in "$TESTER" "$YARDSTICK"; do
    /usr/bin/time -o "$RESULTS/rss.txt" -f '%M' "$binary" <"$WORK/w1.txt" >/dev/null
    awk -v name="$binary" '{ printf "  %-30s %8d KB  (%.1f MB)\n", name, $1, $1 / 1024 }' "$RESULTS/rss.txt"
  done
else
  echo "  /usr/bin/time is missing (apt-get install time): skipped"
fi

section "Whole-process timings (hyperfine; output into a pipe)"
run_hyperfine() {  # run_hyperfine GROUP RUNS NAME COMMAND [NAME COMMAND]...
  local group=$1 runs=$2
  shift 2
  local args=()
  while [ $# -gt 0 ]; do
    args+=(--command-name "$1" "$2$SINK")
    shift 2
  done
  hyperfine --style basic --warmup 1 --runs "$runs" "${OUTPUT_OPTION[@]}" \
    --export-json "$RESULTS/$group.json" "${args[@]}"
}
run_hyperfine w1 "$W1_RUNS" \
  "W1 bst-tester" "$TESTER < $WORK/w1.txt" \
  "W1 yardstick" "$YARDSTICK < $WORK/w1.txt" \
  "W1-shell bst-tester" "$TESTER < $WORK/w1-shell.txt" \
  "W1-shell yardstick" "$YARDSTICK < $WORK/w1-shell.txt"
run_hyperfine w2 "$RUNS" "W2 bst-tester" "$TESTER < $WORK/w2.txt"
w3_args=()
for n in 20000 40000; do
  w3_args+=("W3-$n" "$TESTER < $WORK/w3-$n.txt")
  w3_args+=("W3-$n no p" "$TESTER < $WORK/w3-$n-noprint.txt")
  w3_args+=("W3-$n p x100" "$TESTER < $WORK/w3-$n-p100.txt")
done
run_hyperfine w3 "$RUNS" "${w3_args[@]}"
run_hyperfine w4 "$RUNS" \
  "W4 bst-tester" "$TESTER < $WORK/w4.txt" \
  "W4 no p" "$TESTER < $WORK/w4-noprint.txt" \
  "W4 cat output" "cat $WORK/w4.out"

# Other jobs on the machine move W1's times by ±20 % within a minute (the tree
# is all cache misses), and hyperfine times one command's runs before the
# other's. Runs of the two taken in alternation give a ratio that drifts less.
section "W1 paired runs: bst-tester and the yardstick in alternation"
python3 - "$TESTER" "$YARDSTICK" "$WORK/w1.txt" "$W1_PAIRS" "$RESULTS/w1-pairs.txt" <<'EOF'
import statistics, subprocess, sys, time

tester, yardstick, script, pairs, out = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]

def timed(binary):
    with open(script, "rb") as stdin:
        start = time.perf_counter()
        child = subprocess.Popen([binary], stdin=stdin, stdout=subprocess.PIPE)
        while child.stdout.read(1 << 16):
            pass
        child.wait()
        return time.perf_counter() - start

ratios = []
for i in range(pairs):
    if i % 2 == 0:
        t, y = timed(tester), timed(yardstick)
    else:
        y, t = timed(yardstick), timed(tester)
    ratios.append(y / t)
    print(f"  pair {i + 1}: bst-tester {t:.3f} s, yardstick {y:.3f} s, ratio {y / t:.2f}")
with open(out, "w") as f:
    f.write(f"{statistics.median(ratios):.2f} {min(ratios):.2f} {max(ratios):.2f}\n")
EOF

section "Summary (medians; $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC'))"
python3 - "$RESULTS" <<'EOF'
import json, os, sys

results = {}
for group in ("w1", "w2", "w3", "w4"):
    with open(os.path.join(sys.argv[1], group + ".json")) as f:
        for r in json.load(f)["results"]:
            results[r["command"]] = r

def median(name):
    return results[name]["median"]

print("| Run | Median | Mean ± σ | Min | Runs |")
print("|---|---:|---:|---:|---:|")
for name, r in results.items():
    print(f"| {name} | {r['median']:.3f} s | {r['mean']:.3f} ± {r['stddev']:.3f} s "
          f"| {r['min']:.3f} s | {len(r['times'])} |")
print()
ratio = median("W1 yardstick") / median("W1 bst-tester")
fastest = results["W1 yardstick"]["min"] / results["W1 bst-tester"]["min"]
print(f"W1: the yardstick takes {ratio:.2f} times as long as bst-tester (fastest runs: {fastest:.2f}; "
      "target: at least 1.5).")
with open(os.path.join(sys.argv[1], "w1-pairs.txt")) as f:
    paired, low, high = f.read().split()
print(f"W1 in alternating pairs: the yardstick takes {paired} times as long (median of the pairs; "
      f"from {low} to {high}).")
print(f"W1-shell (W1's lines on a tree of under 200 nodes): bst-tester {median('W1-shell bst-tester'):.3f} s, "
      f"yardstick {median('W1-shell yardstick'):.3f} s; so the tree's part of W1 is about "
      f"{median('W1 bst-tester') - median('W1-shell bst-tester'):.2f} s in bst-tester and "
      f"{median('W1 yardstick') - median('W1-shell yardstick'):.2f} s in the yardstick.")
draw = {}
for n in (20000, 40000):
    one = median(f"W3-{n}") - median(f"W3-{n} no p")
    hundred = (median(f"W3-{n} p x100") - median(f"W3-{n} no p")) / 100
    draw[n] = hundred
    print(f"W3-{n}: inserting alone {median(f'W3-{n} no p'):.3f} s; one drawing "
          f"{hundred * 1000:.1f} ms (from 100 drawings; from one: {one * 1000:.1f} ms, within the noise)")
if draw[20000] > 0:
    print(f"W3: the drawing takes {draw[40000] / draw[20000]:.2f} times as long when the zigzag "
          "doubles (target: about 2, not 4).")
w4 = median("W4 bst-tester")
cat = median("W4 cat output")
print(f"W4: {w4:.3f} s against {cat:.3f} s for cat of the same bytes: {w4 / cat:.2f} times "
      f"(target: at most 2); without the drawings {median('W4 no p') * 1000:.1f} ms.")
EOF

section "Micro-benchmarks (Google Benchmark; module output to /dev/null)"
"$MICRO" --benchmark_min_time="$MIN_TIME" ${BENCH_FILTER:+--benchmark_filter="$BENCH_FILTER"}

if [ "$mismatches" -gt 0 ]; then
  section "$mismatches OUTPUT CHECK(S) FAILED: see the checksum section above"
  exit 1
fi
section "Every output matched its checksum"
