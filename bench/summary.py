#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the summary of `make bench`: each figure against its floor, the
ratio and the target beside it, from the medians that bst-interleave wrote.

    summary.py FIGURES.tsv BLOCK...

BLOCK... are the write sizes, in bytes, that the output floors were timed
with (run_bench.sh's FLOOR_BLOCKS); a floor's figure is its best of them.

FIGURES.tsv has one line per timed command: label, runs, median, fastest and
slowest seconds, median peak resident KB, median processor seconds, and
every run's seconds in round order. A figure that is one run less another (W4 less W4 without drawings)
takes the median of the differences round by round, so that the machine's
drift, which both runs of a round share, cancels. A figure whose runs are
missing (a part left out through BENCH_PARTS) is left out of the table.
"""

import statistics
import sys


def read_figures(path):
    figures = {}
    with open(path) as f:
        for line in f:
            label, runs, median, fastest, slowest, peak_kb, cpu, samples = line.rstrip("\n").split("\t")
            figures[label] = {"runs": int(runs), "median": float(median), "fastest": float(fastest),
                              "slowest": float(slowest), "peak_kb": int(peak_kb), "cpu": float(cpu),
                              "samples": [float(x) for x in samples.split(",")]}
    return figures


def ms(seconds):
    return f"{seconds * 1000:.3f} ms" if seconds < 0.01 else f"{seconds * 1000:.1f} ms" if seconds < 1 \
        else f"{seconds:.3f} s"


def mib(kb):
    return f"{kb / 1024:.1f} MiB"


def block_name(block):
    return f"{block >> 20} MiB" if block >= 1 << 20 else f"{block >> 10} KiB"


class Table:
    def __init__(self, figures, blocks):
        self.figures = figures
        self.blocks = blocks
        self.rows = []

    def have(self, *labels):
        return all(label in self.figures for label in labels)

    def median(self, label):
        return self.figures[label]["median"]

    def peak(self, label):
        return self.figures[label]["peak_kb"]

    def paired(self, label, base):
        """The median, over the rounds, of label's run less base's."""
        pairs = zip(self.figures[label]["samples"], self.figures[base]["samples"])
        return statistics.median(a - b for a, b in pairs)

    def floor(self, name, sink):
        """The best block size's run less the load-only run, and that block size."""
        base = f"{name} floor load only, {sink}"
        return min((self.paired(f"{name} floor {block}, {sink}", base), block) for block in self.blocks
                   if self.have(f"{name} floor {block}, {sink}", base))

    def add(self, figure, measured, floor, ratio, target, met):
        verdict = "" if met is None else "met" if met else "NOT MET"
        self.rows.append((figure, measured, floor, f"{ratio:.3f}x", target, verdict))

    def print(self):
        print("| Figure | Measured | Floor | Ratio | Target | |")
        print("|---|---:|---:|---:|---|---|")
        for row in self.rows:
            print("| " + " | ".join(row) + " |")


def main():
    if len(sys.argv) < 3 or not all(arg.isdigit() for arg in sys.argv[2:]):
        sys.exit(__doc__)
    figures = read_figures(sys.argv[1])
    t = Table(figures, [int(arg) for arg in sys.argv[2:]])

    if t.have("session bst-tester", "session floor"):
        shell, floor = t.median("session bst-tester"), t.median("session floor")
        t.add("one run of the 10-line script, per process", ms(shell), ms(floor), shell / floor,
              "at most 1.15x", shell / floor <= 1.15)
    sinks = {"file": "into a file", "cat": "into a pipe read by cat"}
    for sink, where in sinks.items():
        if t.have(f"W4 bst-tester, {sink}", f"W4 bst-tester no p, {sink}", f"W4 floor load only, {sink}"):
            shell = t.paired(f"W4 bst-tester, {sink}", f"W4 bst-tester no p, {sink}")
            floor, block = t.floor("W4", sink)
            t.add(f"W4 ten drawings {where} (less the run without them)", ms(shell),
                  f"{ms(floor)} ({block_name(block)})", shell / floor, "at most 1.3x", shell / floor <= 1.3)
    for sink, where in sinks.items():
        if t.have(f"W1-shell bst-tester, {sink}", "W1-shell bst-tester, null", f"W1-shell floor load only, {sink}"):
            shell = t.paired(f"W1-shell bst-tester, {sink}", "W1-shell bst-tester, null")
            floor, block = t.floor("W1-shell", sink)
            target = "at most 1.3x" if sink == "cat" else "none"
            t.add(f"W1's answers {where} (W1-shell less the same into /dev/null)", ms(shell),
                  f"{ms(floor)} ({block_name(block)})", shell / floor, target,
                  shell / floor <= 1.3 if sink == "cat" else None)
    if t.have("W2 bst-tester", "W2 bst-tester balanced", "W2 floor chain", "W2 floor balanced"):
        shell = t.paired("W2 bst-tester", "W2 bst-tester balanced")
        floor = t.paired("W2 floor chain", "W2 floor balanced")
        t.add("W2 chain inserts (less the balanced order)", ms(shell), ms(floor), shell / floor,
              "at most 1.05x", shell / floor <= 1.05)
    if t.have("W1 bst-tester, cat", "W1 yardstick, cat"):
        shell, yardstick = t.median("W1 bst-tester, cat"), t.median("W1 yardstick, cat")
        t.add("W1 into cat (yardstick's time / shell's)", ms(shell), ms(yardstick), yardstick / shell,
              "at least 2.0x", yardstick / shell >= 2.0)
    if t.have("W1 bst-tester, cat", "W1 yardstick, cat", "empty bst-tester", "empty yardstick"):
        shell = t.peak("W1 bst-tester, cat") - t.peak("empty bst-tester")
        yardstick = t.peak("W1 yardstick, cat") - t.peak("empty yardstick")
        t.add("W1 peak RSS less an empty run's", mib(shell), mib(yardstick), shell / yardstick,
              "at most 1.1x", shell / yardstick <= 1.1)
    t.print()

    notes = []
    if t.have("W1 bst-tester, cat", "W1 yardstick, cat", "empty bst-tester", "empty yardstick"):
        notes.append(f"W1 peak RSS: bst-tester {mib(t.peak('W1 bst-tester, cat'))} (empty run "
                     f"{mib(t.peak('empty bst-tester'))}), yardstick {mib(t.peak('W1 yardstick, cat'))} "
                     f"(empty run {mib(t.peak('empty yardstick'))}).")
    for sink in ("file", "cat"):
        for name in ("W4", "W1-shell"):
            if t.have(f"{name} floor load only, {sink}"):
                base = f"{name} floor load only, {sink}"
                each = ", ".join(f"{block_name(b)} {ms(t.paired(f'{name} floor {b}, {sink}', base))}"
                                 for b in t.blocks if t.have(f"{name} floor {b}, {sink}"))
                notes.append(f"{name}'s floor {sinks[sink]}, by block size: {each}.")
    if t.have("W1 bst-tester, cat", "W1 bst-tester, file"):
        notes.append(f"W1 whole: into cat {ms(t.median('W1 bst-tester, cat'))}, into a file "
                     f"{ms(t.median('W1 bst-tester, file'))}.")
    if t.have("W1-shell bst-tester, cat", "W1-shell yardstick, cat"):
        shell, yardstick = t.median("W1-shell bst-tester, cat"), t.median("W1-shell yardstick, cat")
        notes.append(f"W1-shell (W1's lines on a tree of under 200 nodes): bst-tester {ms(shell)}, "
                     f"yardstick {ms(yardstick)} ({yardstick / shell:.2f}x).")
    draws = {}
    for n in (20000, 40000):
        if t.have(f"W3-{n}", f"W3-{n} no p", f"W3-{n} p x100"):
            draws[n] = (t.median(f"W3-{n} p x100") - t.median(f"W3-{n} no p")) / 100
            notes.append(f"W3-{n}: inserting alone {ms(t.median(f'W3-{n} no p'))}, one drawing "
                         f"{ms(draws[n])} (from 100 drawings).")
    if len(draws) == 2 and draws[20000] > 0:
        notes.append(f"W3: one drawing takes {draws[40000] / draws[20000]:.2f}x as long when the zigzag "
                     "doubles (linear: 2).")
    if notes:
        print()
        for note in notes:
            print(note)

    sizes = sorted(int(label[len("scale-"):]) for label in figures if label.startswith("scale-"))
    if sizes and t.have("scale empty"):
        print()
        print("| Values | Time per value | Peak RSS | Memory per node |")
        print("|---:|---:|---:|---:|")
        for n in sizes:
            label = f"scale-{n}"
            per_value = t.paired(label, "scale empty") / n
            grown = t.peak(label) - t.peak("scale empty")
            print(f"| {n:,} | {per_value * 1e6:.2f} µs | {mib(t.peak(label))} | {grown * 1024 / n:.1f} bytes |")


if __name__ == "__main__":
    main()
