#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the summary of `make bench` from the runs that bst-interleave wrote:
the notes (floors by block size, W3, the scale table) and, last, the table of
figures, one a line: name, wall ratio, CPU ratio, spread, rounds, target,
verdict.

    summary.py FIGURES.tsv BLOCK...

BLOCK... are the write sizes, in bytes, that the output floors were timed
with (run_bench.sh's FLOOR_BLOCKS); a floor's figure is its best of them.

FIGURES.tsv has one line per timed command: label, runs, then the wall
seconds, the processor seconds (user and system of every process of the run),
the peak resident KB and the output seconds (the program's system time and
its reader's time) of each round, comma separated, in round order.

Every ratio is taken round by round, the shell's run against the floor's of
the same round, so that the machine's drift, which the runs of one round
share, cancels; a figure that is one run less another (W4 less W4 without
drawings) is taken so on each side first. The ratio shown is the median over
the rounds, the spread the interquartile range of the judged measure. A
target is met when the whole spread is within it, not met when the whole
spread is beyond it, and unsettled when the spread crosses it: more rounds
(the knob named in the verdict) narrow it. A figure whose runs are missing (a
part left out through BENCH_PARTS) is left out.
"""

import statistics
import sys

WALL, CPU, PEAK, OUTPUT = "wall", "cpu", "peak", "output"
NAMES = {WALL: "wall", CPU: "CPU", PEAK: "memory", OUTPUT: "output CPU"}
PACED_BLOCKS = (16384, 65536)  # the paced floor's write sizes (run_bench.sh)


def processor_measure(label):
    """The processor-time measure of a run: W1-shell's runs, whose user time is
    the same work wherever the answers go, are taken on their output time."""
    return OUTPUT if label.startswith("W1-shell") else CPU


def read_figures(path):
    figures = {}
    with open(path) as f:
        for line in f:
            label, runs, *lists = line.rstrip("\n").split("\t")
            figures[label] = {"runs": int(runs)}
            for measure, values in zip((WALL, CPU, PEAK, OUTPUT), lists):
                figures[label][measure] = [float(x) for x in values.split(",")]
    return figures


def ms(seconds):
    return f"{seconds * 1000:.3f} ms" if abs(seconds) < 0.01 else f"{seconds * 1000:.1f} ms" \
        if abs(seconds) < 1 else f"{seconds:.3f} s"


def mib(kb):
    return f"{kb / 1024:.1f} MiB"


def block_name(block):
    return f"{block >> 20} MiB" if block >= 1 << 20 else f"{block >> 10} KiB"


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q3


class Figures:
    def __init__(self, figures, blocks):
        self.figures = figures
        self.blocks = blocks

    def have(self, *labels):
        return all(label in self.figures for label in labels)

    def rounds(self, label, measure):
        return self.figures[label][measure]

    def median(self, label, measure=WALL):
        return statistics.median(self.rounds(label, measure))

    def less(self, label, base, measure):
        """label's run less base's, round by round."""
        return [a - b for a, b in zip(self.rounds(label, measure), self.rounds(base, measure))]

    def floor(self, name, sink, measure):
        """The floor's best block size by the median of measure, round by round
        less its load-only run; and that block size."""
        base = f"{name} floor load only, {sink}"
        candidates = [(self.less(f"{name} floor {block}, {sink}", base, measure), block) for block in self.blocks
                      if self.have(f"{name} floor {block}, {sink}", base)]
        return min(candidates, key=lambda c: statistics.median(c[0]))


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, ratios, judged, limit, knob):
        """ratios: per measure, the per-round ratios; judged: the measure of the
        target (None for a figure without one); limit: the target's bound (at
        most). knob: the environment variable that sets the rounds."""
        shown = {m: f"{statistics.median(r):.3f}x" for m, r in ratios.items()}
        if OUTPUT in shown:
            shown.setdefault(CPU, shown[OUTPUT])  # the output's own time stands in the CPU column
        spread_measure = judged or (CPU if CPU in ratios else OUTPUT)
        q1, q3 = quartiles(ratios[spread_measure])
        spread = f"{q1:.3f}x to {q3:.3f}x"
        rounds = str(len(ratios[spread_measure]))
        if judged is None:
            target, verdict = "none", "information"
        else:
            target = f"{NAMES[judged]} at most {limit}x"
            verdict = "met" if q3 <= limit else "NOT MET" if q1 > limit else f"unsettled: more rounds ({knob})"
        self.rows.append((figure, shown.get(WALL, "-"), shown.get(CPU, "-"), spread, rounds, target, verdict))

    def print(self):
        print("| Figure | Wall ratio | CPU ratio | Spread (IQR) | Rounds | Target | Verdict |")
        print("|---|---:|---:|---:|---:|---|---|")
        for row in self.rows:
            print("| " + " | ".join(row) + " |")


def ratios(pairs):
    return [a / b if b != 0 else float("inf") for a, b in pairs]


def main():
    if len(sys.argv) < 3 or not all(arg.isdigit() for arg in sys.argv[2:]):
        sys.exit(__doc__)
    f = Figures(read_figures(sys.argv[1]), [int(arg) for arg in sys.argv[2:]])
    table = Table()
    notes = []
    sinks = {"file": "into a file", "cat": "into a pipe read by cat"}

    if f.have("session bst-tester", "session floor"):
        table.add("start-up: one run of the 10-line script / its floor",
                  {m: ratios(zip(f.rounds("session bst-tester", m), f.rounds("session floor", m)))
                   for m in (WALL, CPU)}, CPU, 1.15, "BENCH_SESSION_RUNS")
    for sink, where in sinks.items():
        shell, bare = f"W4 bst-tester, {sink}", f"W4 bst-tester no p, {sink}"
        if f.have(shell, bare, f"W4 floor load only, {sink}"):
            table.add(f"W4's ten drawings {where} / the best output floor",
                      {m: ratios(zip(f.less(shell, bare, m), f.floor("W4", sink, m)[0])) for m in (WALL, CPU)},
                      CPU, 1.3, "BENCH_W4_ROUNDS")
    # W1's answers are taken on the output's own time (the shell's system time
    # and its reader's): the shell's user time, the same wherever the answers
    # go, swings with the machine's speed by more than the whole pipe costs.
    # A pipe whose reader sleeps between writes costs more per byte than one
    # written at once, whatever the block size, so the target is held against
    # the floor writing at the shell's pace; the unpaced floor is information.
    for sink, where in sinks.items():
        shell, bare = f"W1-shell bst-tester, {sink}", "W1-shell bst-tester, null"
        if f.have(shell, bare, f"W1-shell floor load only, {sink}") and OUTPUT in f.figures[shell]:
            table.add(f"W1's answers {where} / the best output floor",
                      {m: ratios(zip(f.less(shell, bare, m), f.floor("W1-shell", sink, m)[0]))
                       for m in (WALL, OUTPUT)}, None, None, "BENCH_W1_SHELL_ROUNDS")
    shell, bare, base = "W1-shell bst-tester, cat", "W1-shell bst-tester, null", "W1-shell floor load only, cat"
    paced = [f"W1-shell paced floor {block}, cat" for block in PACED_BLOCKS]
    if f.have(shell, bare, base, *paced) and OUTPUT in f.figures[shell]:
        best = min((f.less(label, base, OUTPUT) for label in paced), key=statistics.median)
        table.add("W1's answers into a pipe read by cat / the best output floor at the shell's pace",
                  {OUTPUT: ratios(zip(f.less(shell, bare, OUTPUT), best))}, OUTPUT, 1.3, "BENCH_W1_SHELL_ROUNDS")
    if f.have("W2 bst-tester", "W2 bst-tester balanced", "W2 floor chain", "W2 floor balanced"):
        table.add("W2's chain inserts / the floor's",
                  {m: ratios(zip(f.less("W2 bst-tester", "W2 bst-tester balanced", m),
                                 f.less("W2 floor chain", "W2 floor balanced", m))) for m in (WALL, CPU)},
                  CPU, 1.05, "BENCH_W2_ROUNDS")
    if f.have("W1 bst-tester, cat", "W1 tree floor"):
        table.add("W1 into cat / the tree floor",
                  {m: ratios(zip(f.rounds("W1 bst-tester, cat", m), f.rounds("W1 tree floor", m)))
                   for m in (WALL, CPU)}, CPU, 1.25, "BENCH_W1_ROUNDS")
    if f.have("W1 bst-tester, cat", "W1 tree floor, spaced"):
        table.add("W1 into cat / the tree floor spaced by the shell's own work",
                  {m: ratios(zip(f.rounds("W1 bst-tester, cat", m), f.rounds("W1 tree floor, spaced", m)))
                   for m in (WALL, CPU)}, None, None, "BENCH_W1_ROUNDS")
    if f.have("W1 bst-tester, cat", "W1 yardstick, cat"):
        table.add("W1 into cat: the yardstick's time / the shell's",
                  {m: ratios(zip(f.rounds("W1 yardstick, cat", m), f.rounds("W1 bst-tester, cat", m)))
                   for m in (WALL, CPU)}, None, None, "BENCH_W1_ROUNDS")
    if f.have("W1 bst-tester, cat", "W1 yardstick, cat", "empty bst-tester", "empty yardstick"):
        shell_base, yard_base = f.median("empty bst-tester", PEAK), f.median("empty yardstick", PEAK)
        table.add("W1's peak RSS less an empty run's / the yardstick's",
                  {PEAK: ratios((s - shell_base, y - yard_base) for s, y in
                                zip(f.rounds("W1 bst-tester, cat", PEAK), f.rounds("W1 yardstick, cat", PEAK)))},
                  PEAK, 1.1, "BENCH_W1_ROUNDS")
        notes.append(f"W1 peak RSS: bst-tester {mib(f.median('W1 bst-tester, cat', PEAK))} (empty run "
                     f"{mib(shell_base)}), yardstick {mib(f.median('W1 yardstick, cat', PEAK))} "
                     f"(empty run {mib(yard_base)}).")

    for sink in ("file", "cat"):
        for name in ("W4", "W1-shell"):
            base = f"{name} floor load only, {sink}"
            measure = processor_measure(name)
            if f.have(base) and measure in f.figures[base]:
                each = ", ".join(f"{block_name(b)} {ms(statistics.median(f.less(f'{name} floor {b}, {sink}', base, WALL)))}"
                                 f" / {ms(statistics.median(f.less(f'{name} floor {b}, {sink}', base, measure)))}"
                                 for b in f.blocks if f.have(f"{name} floor {b}, {sink}"))
                notes.append(f"{name}'s output floor {sinks[sink]}, by block size, wall / {NAMES[measure]}: {each}.")
    paced = [(b, f"W1-shell paced floor {b}, cat") for b in PACED_BLOCKS]
    if f.have("W1-shell floor load only, cat", *(label for _, label in paced)):
        each = ", ".join(f"{block_name(b)} {ms(statistics.median(f.less(label, 'W1-shell floor load only, cat', OUTPUT)))}"
                         for b, label in paced)
        notes.append(f"W1-shell's output floor into cat at the shell's pace, by block size, output CPU: {each}.")
    for label, base, what in (("W4 bst-tester, file", "W4 bst-tester no p, file", "W4's drawings into a file"),
                              ("W4 bst-tester, cat", "W4 bst-tester no p, cat", "W4's drawings into cat"),
                              ("W1-shell bst-tester, cat", "W1-shell bst-tester, null", "W1's answers into cat"),
                              ("W1-shell bst-tester, file", "W1-shell bst-tester, null", "W1's answers into a file"),
                              ("W2 bst-tester", "W2 bst-tester balanced", "W2's chain")):
        if f.have(label, base):
            measure = processor_measure(label)
            notes.append(f"{what}, the shell: wall {ms(statistics.median(f.less(label, base, WALL)))}, "
                         f"{NAMES[measure]} {ms(statistics.median(f.less(label, base, measure)))}.")
    if f.have("W1 bst-tester, cat", "W1 tree floor", "W1 yardstick, cat"):
        spaced = (f", spaced by the shell's own work {ms(f.median('W1 tree floor, spaced', CPU))}"
                  if f.have("W1 tree floor, spaced") else "")
        notes.append(f"W1 CPU: bst-tester into cat {ms(f.median('W1 bst-tester, cat', CPU))}, tree floor "
                     f"{ms(f.median('W1 tree floor', CPU))}{spaced}, yardstick into cat "
                     f"{ms(f.median('W1 yardstick, cat', CPU))}.")
    if f.have("W1-shell bst-tester, cat", "W1-shell yardstick, cat"):
        shell, yardstick = f.median("W1-shell bst-tester, cat", CPU), f.median("W1-shell yardstick, cat", CPU)
        notes.append(f"W1-shell (W1's lines on a tree of under 200 nodes), CPU: bst-tester {ms(shell)}, "
                     f"yardstick {ms(yardstick)} ({yardstick / shell:.2f}x).")
    draws = {}
    for n in (20000, 40000):
        if f.have(f"W3-{n}", f"W3-{n} no p", f"W3-{n} p x100"):
            draws[n] = (f.median(f"W3-{n} p x100", CPU) - f.median(f"W3-{n} no p", CPU)) / 100
            notes.append(f"W3-{n}, CPU: inserting alone {ms(f.median(f'W3-{n} no p', CPU))}, one drawing "
                         f"{ms(draws[n])} (from 100 drawings).")
    if len(draws) == 2 and draws[20000] > 0:
        notes.append(f"W3: one drawing takes {draws[40000] / draws[20000]:.2f}x as long when the zigzag "
                     "doubles (linear: 2).")
    for note in notes:
        print(note)

    sizes = sorted(int(label[len("scale-"):]) for label in f.figures if label.startswith("scale-"))
    if sizes and f.have("scale empty"):
        print()
        print("| Values | CPU time per value | Peak RSS | Memory per node |")
        print("|---:|---:|---:|---:|")
        for n in sizes:
            label = f"scale-{n}"
            per_value = statistics.median(f.less(label, "scale empty", CPU)) / n
            grown = f.median(label, PEAK) - f.median("scale empty", PEAK)
            print(f"| {n:,} | {per_value * 1e6:.2f} µs | {mib(f.median(label, PEAK))} | "
                  f"{grown * 1024 / n:.1f} bytes |")
    print()
    table.print()


if __name__ == "__main__":
    main()
