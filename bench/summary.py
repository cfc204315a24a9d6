#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the summary of `make bench` from the runs that bst-interleave wrote:
the notes (floors by block size, W3, the scale table) and, last, the table of
figures, one a line: name, wall ratio, CPU ratio, spread, rounds, target,
verdict.

    summary.py [--started WHEN] [--counts DIR] FIGURES.tsv BLOCK...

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
(the knob named in the verdict) narrow it. A figure whose first and second
halves of rounds disagree (their spreads apart, or their verdicts different:
the machine changed state between them) says so in its verdict. A figure
whose runs are missing (a part left out through BENCH_PARTS) is left out.

--counts DIR adds the instruction targets, from the cachegrind files of the
counts part (bench/counts.py); --started the time and load the run began
with, for the line above the table that names the machine and the date.
"""

import os
import platform
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import counts  # noqa: E402  (bench/counts.py, beside this file)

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


def verdict_of(q1, q3, limit, knob):
    return "met" if q3 <= limit else "NOT MET" if q1 > limit else f"unsettled: more rounds ({knob})"


HALF_ROUNDS = 8  # the fewest rounds in a half whose quartiles say something
APART = 1.05     # ratios whose halves' medians differ by less are taken to agree
SPEED = 1.25     # the same for the host's speed: the shell side's own times


def halves_apart(values, factor=APART):
    """The halves of values (in round order) and their spreads, when their
    interquartile ranges lie apart and their medians differ by more than
    factor; otherwise None."""
    if len(values) < 2 * HALF_ROUNDS:
        return None
    half = len(values) // 2
    parts = [values[:half], values[half:]]
    spreads = [quartiles(part) for part in parts]
    medians = sorted(statistics.median(part) for part in parts)
    apart = spreads[0][1] < spreads[1][0] or spreads[1][1] < spreads[0][0]
    return (parts, spreads) if apart and medians[1] > medians[0] * factor else None


def halves_disagree(values, limit, knob, raw=None, unit=None):
    """A note when the first and second halves of the rounds disagree: their
    ratios apart (halves_apart), or one half met and the other NOT MET; or,
    with raw (the shell side's own times), when those halves lie apart
    although the ratios agree: the host changed speed between them. Rounds
    run in time order, so the halves are the run's earlier and later
    machine."""
    if len(values) < 2 * HALF_ROUNDS:
        return ""
    half = len(values) // 2
    parts = [values[:half], values[half:]]
    spreads = [quartiles(part) for part in parts]
    verdicts = [verdict_of(q1, q3, limit, knob).split(":")[0] for q1, q3 in spreads] if limit else ["", ""]
    if halves_apart(values) is not None or sorted(verdicts) == ["NOT MET", "met"]:
        shown = " then ".join(f"{statistics.median(part):.3f}x ({q1:.3f}x to {q3:.3f}x{', ' + v if v else ''})"
                              for part, (q1, q3), v in zip(parts, spreads, verdicts))
        return f"; its halves disagree: {shown}"
    if raw is not None and halves_apart(raw, SPEED) is not None:
        shown = " then ".join(unit(statistics.median(part)) for part in halves_apart(raw, SPEED)[0])
        return f"; the host changed speed between its halves ({shown}), the ratio held"
    return ""


class Table:
    def __init__(self):
        self.rows = []

    def add_exact(self, figure, ratio, limit):
        """A figure that is counted, not timed: one exact ratio."""
        verdict = "met" if ratio <= limit else "NOT MET"
        self.rows.append((figure, "-", "-", f"{ratio:.3f}x exact", "1", f"instructions at most {limit}x", verdict))

    def add(self, figure, ratios, judged, limit, knob, raw=None):
        """ratios: per measure, the per-round ratios; judged: the measure of the
        target (None for a figure without one); limit: the target's bound (at
        most). knob: the environment variable that sets the rounds. raw: the
        shell side's own per-round values of the spread's measure, in
        seconds, for the note on the host's speed."""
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
            verdict = verdict_of(q1, q3, limit, knob)
        verdict += halves_disagree(ratios[spread_measure], limit, knob, raw, ms)
        self.rows.append((figure, shown.get(WALL, "-"), shown.get(CPU, "-"), spread, rounds, target, verdict))

    def print(self):
        print("| Figure | Wall ratio | CPU ratio | Spread (IQR) | Rounds | Target | Verdict |")
        print("|---|---:|---:|---:|---:|---|---|")
        for row in self.rows:
            print("| " + " | ".join(row) + " |")


def ratios(pairs):
    return [a / b if b != 0 else float("inf") for a, b in pairs]


def machine():
    """The machine and its state, for the line above the table."""
    model = "?"
    try:
        with open("/proc/cpuinfo") as info:
            model = next((line.split(":", 1)[1].strip() for line in info if line.startswith("model name")), "?")
    except OSError:
        pass
    try:
        load = " ".join(open("/proc/loadavg").read().split()[:3])
    except OSError:
        load = "?"
    glibc = " ".join(platform.libc_ver())
    try:
        compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        compiler = "?"
    return (f"{platform.node()}: {os.cpu_count()} cores, {model}; {platform.system()} {platform.release()}, "
            f"{glibc}, {compiler}; load average at the end {load}")


def main():
    args = sys.argv[1:]
    started, counts_dir = None, None
    while args[:1] in (["--started"], ["--counts"]) and len(args) > 1:
        if args[0] == "--started":
            started = args[1]
        else:
            counts_dir = args[1]
        args = args[2:]
    if len(args) < 2 or not all(arg.isdigit() for arg in args[1:]):
        sys.exit(__doc__)
    f = Figures(read_figures(args[0]), [int(arg) for arg in args[1:]])
    table = Table()
    notes = []
    sinks = {"file": "into a file", "cat": "into a pipe read by cat"}

    if f.have("session bst-tester", "session floor"):
        table.add("start-up: one run of the 10-line script / its floor",
                  {m: ratios(zip(f.rounds("session bst-tester", m), f.rounds("session floor", m)))
                   for m in (WALL, CPU)}, CPU, 1.15, "BENCH_SESSION_RUNS", raw=f.rounds("session bst-tester", CPU))
    pinned = {"cat, two processors": "into cat, the shell and cat pinned to two processors",
              "cat, one processor": "into cat, the shell and cat pinned to one processor"}
    for sink, where in list(sinks.items()) + list(pinned.items()):
        shell, bare = f"W4 bst-tester, {sink}", f"W4 bst-tester no p, {sink}"
        if f.have(shell, bare, f"W4 floor load only, {sink}"):
            judged = None if sink in pinned else CPU
            table.add(f"W4's ten drawings {where} / the best output floor",
                      {m: ratios(zip(f.less(shell, bare, m), f.floor("W4", sink, m)[0])) for m in (WALL, CPU)},
                      judged, 1.3 if judged else None, "BENCH_W4_ROUNDS", raw=f.less(shell, bare, CPU))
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
    # W1's target is judged on the rounds of the shell and the tree floor
    # alone, run one right after the other; in the rounds of all six W1
    # programs four others' runs come between them, and the host's changes of
    # speed fall on one side of a ratio: that figure is information beside it.
    pair = f.have("W1 pair bst-tester, cat", "W1 pair tree floor")
    if pair:
        table.add("W1 into cat / the tree floor",
                  {m: ratios(zip(f.rounds("W1 pair bst-tester, cat", m), f.rounds("W1 pair tree floor", m)))
                   for m in (WALL, CPU)}, CPU, 1.30, "BENCH_W1_PAIR_ROUNDS", raw=f.rounds("W1 pair bst-tester, cat", CPU))
    if f.have("W1 bst-tester, cat", "W1 tree floor"):
        table.add("W1 into cat / the tree floor, in the rounds of all six W1 programs" if pair
                  else "W1 into cat / the tree floor",
                  {m: ratios(zip(f.rounds("W1 bst-tester, cat", m), f.rounds("W1 tree floor", m)))
                   for m in (WALL, CPU)}, None if pair else CPU, None if pair else 1.30, "BENCH_W1_ROUNDS")
    if f.have("W1 bst-tester, cat", "W1 tree floor, fenced"):
        table.add("W1 into cat / the tree floor with a fence between operations",
                  {m: ratios(zip(f.rounds("W1 bst-tester, cat", m), f.rounds("W1 tree floor, fenced", m)))
                   for m in (WALL, CPU)}, None, None, "BENCH_W1_ROUNDS")
    # What a user might pick instead: the literal build of the shell, a
    # std::set loop, a Python dict; each one's time against the shell's.
    for label, what in (("W1 yardstick, cat", "the literal build's"), ("W1 std::set loop, cat", "a std::set loop's"),
                        ("W1 Python dict, cat", "a Python dict script's")):
        if f.have("W1 bst-tester, cat", label):
            table.add(f"W1 into cat: {what} time / the shell's",
                      {m: ratios(zip(f.rounds(label, m), f.rounds("W1 bst-tester, cat", m))) for m in (WALL, CPU)},
                      None, None, "BENCH_W1_ROUNDS")
    if counts_dir is not None:
        for figure, ratio, limit in counts.target_rows(counts_dir):
            table.add_exact(figure, ratio, limit)
    if f.have("W1 bst-tester, cat", "W1 yardstick, cat", "empty bst-tester", "empty yardstick"):
        shell_base, yard_base = f.median("empty bst-tester", PEAK), f.median("empty yardstick", PEAK)
        table.add("W1's peak RSS less an empty run's / the literal build's",
                  {PEAK: ratios((s - shell_base, y - yard_base) for s, y in
                                zip(f.rounds("W1 bst-tester, cat", PEAK), f.rounds("W1 yardstick, cat", PEAK)))},
                  PEAK, 1.1, "BENCH_W1_ROUNDS")
        notes.append(f"W1 peak RSS: bst-tester {mib(f.median('W1 bst-tester, cat', PEAK))} (empty run "
                     f"{mib(shell_base)}), the literal build {mib(f.median('W1 yardstick, cat', PEAK))} "
                     f"(empty run {mib(yard_base)}).")

    sinks.update(pinned)
    for sink in ("file", "cat", *pinned):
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
        others = "".join(f", {what} {ms(f.median(label, CPU))}" for label, what in (
            ("W1 tree floor, fenced", "the fenced tree floor"), ("W1 std::set loop, cat", "the std::set loop into cat"),
            ("W1 Python dict, cat", "the Python dict into cat")) if f.have(label))
        notes.append(f"W1 CPU: bst-tester into cat {ms(f.median('W1 bst-tester, cat', CPU))}, tree floor "
                     f"{ms(f.median('W1 tree floor', CPU))}, the literal build into cat "
                     f"{ms(f.median('W1 yardstick, cat', CPU))}{others}.")
    if f.have("W1-shell bst-tester, cat", "W1-shell yardstick, cat"):
        shell, yardstick = f.median("W1-shell bst-tester, cat", CPU), f.median("W1-shell yardstick, cat", CPU)
        notes.append(f"W1-shell (W1's lines on a tree of under 200 nodes), CPU: bst-tester {ms(shell)}, "
                     f"the literal build {ms(yardstick)} ({yardstick / shell:.2f}x).")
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
    print(f"Measured {'from ' + started + ' to ' if started else ''}{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}"
          f" on {machine()}.")
    print()
    table.print()


if __name__ == "__main__":
    main()
