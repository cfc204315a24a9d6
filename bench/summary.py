#!/usr/bin/env python3
"""Prints the summary of `make bench`: each figure against its floor, the
ratio and the target beside it, from the medians that bst-interleave wrote.

    summary.py FIGURES.tsv

FIGURES.tsv has one line per timed command: label, runs, median, fastest and
slowest seconds, median peak resident KB. A figure whose runs are missing
(a part left out through BENCH_PARTS) is left out of the table.
"""

import sys


def read_figures(path):
    figures = {}
    with open(path) as f:
        for line in f:
            label, runs, median, fastest, slowest, peak_kb = line.rstrip("\n").split("\t")
            figures[label] = {"runs": int(runs), "median": float(median), "fastest": float(fastest),
                              "slowest": float(slowest), "peak_kb": int(peak_kb)}
    return figures


def ms(seconds):
    return f"{seconds * 1000:.3f} ms" if seconds < 0.01 else f"{seconds * 1000:.1f} ms" if seconds < 1 \
        else f"{seconds:.3f} s"


def mib(kb):
    return f"{kb / 1024:.1f} MiB"


class Table:
    def __init__(self, figures):
        self.figures = figures
        self.rows = []

    def have(self, *labels):
        return all(label in self.figures for label in labels)

    def median(self, label):
        return self.figures[label]["median"]

    def peak(self, label):
        return self.figures[label]["peak_kb"]

    def add(self, figure, measured, floor, ratio, target, met):
        self.rows.append((figure, measured, floor, f"{ratio:.3f}x", target, "met" if met else "NOT MET"))

    def print(self):
        print("| Figure | Measured | Floor | Ratio | Target | |")
        print("|---|---:|---:|---:|---|---|")
        for row in self.rows:
            print("| " + " | ".join(row) + " |")


def main():
    figures = read_figures(sys.argv[1])
    t = Table(figures)

    if t.have("session bst-tester", "session floor"):
        shell, floor = t.median("session bst-tester"), t.median("session floor")
        t.add("one run of the 10-line script, per process", ms(shell), ms(floor), shell / floor,
              "at most 1.15x", shell / floor <= 1.15)
    if t.have("W4 bst-tester", "W4 bst-tester no p", "W4 floor write", "W4 floor load only"):
        shell = t.median("W4 bst-tester") - t.median("W4 bst-tester no p")
        floor = t.median("W4 floor write") - t.median("W4 floor load only")
        t.add("W4 ten drawings (less the run without them)", ms(shell), ms(floor), shell / floor,
              "at most 1.3x", shell / floor <= 1.3)
    if t.have("W2 bst-tester", "W2 bst-tester balanced", "W2 floor chain", "W2 floor balanced"):
        shell = t.median("W2 bst-tester") - t.median("W2 bst-tester balanced")
        floor = t.median("W2 floor chain") - t.median("W2 floor balanced")
        t.add("W2 chain inserts (less the balanced order)", ms(shell), ms(floor), shell / floor,
              "at most 1.05x", shell / floor <= 1.05)
    if t.have("W1 bst-tester", "W1 yardstick"):
        shell, yardstick = t.median("W1 bst-tester"), t.median("W1 yardstick")
        t.add("W1 (yardstick's time / shell's)", ms(shell), ms(yardstick), yardstick / shell,
              "at least 2.0x", yardstick / shell >= 2.0)
    if t.have("W1 bst-tester", "W1 yardstick", "empty bst-tester", "empty yardstick"):
        shell = t.peak("W1 bst-tester") - t.peak("empty bst-tester")
        yardstick = t.peak("W1 yardstick") - t.peak("empty yardstick")
        t.add("W1 peak RSS less an empty run's", mib(shell), mib(yardstick), shell / yardstick,
              "at most 1.1x", shell / yardstick <= 1.1)
    t.print()

    notes = []
    if t.have("W1 bst-tester", "W1 yardstick", "empty bst-tester", "empty yardstick"):
        notes.append(f"W1 peak RSS: bst-tester {mib(t.peak('W1 bst-tester'))} (empty run "
                     f"{mib(t.peak('empty bst-tester'))}), yardstick {mib(t.peak('W1 yardstick'))} "
                     f"(empty run {mib(t.peak('empty yardstick'))}).")
    if t.have("W4 bst-tester", "W4 bst-tester no p", "W4 pipe from cache"):
        shell = t.median("W4 bst-tester") - t.median("W4 bst-tester no p")
        pipe = t.median("W4 pipe from cache")
        notes.append(f"W4: the same number of bytes written from one cache-hot 64 KiB block (the pipe alone, "
                     f"start-up included) {ms(pipe)}; the drawings take {shell / pipe:.2f}x that.")
    if t.have("W1-shell bst-tester", "W1-shell yardstick"):
        shell, yardstick = t.median("W1-shell bst-tester"), t.median("W1-shell yardstick")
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


if __name__ == "__main__":
    main()
