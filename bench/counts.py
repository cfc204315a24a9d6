#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the instruction counts of `make bench` (its counts part) from
cachegrind's output files: per run, the instructions and the simulated
first-level data and last-level cache misses, each figure against its
reference, and the functions with most instructions.

    counts.py DIR

DIR holds NAME.cg, one cachegrind output file per run, of the runs that
run_bench.sh's counts part makes: w1-small-shell, w1-small-yardstick,
w1-small-tree-floor, w4-shell, w4-literal-floor.
"""

import os
import sys

# (figure, run, reference run)
COMPARISONS = (
    ("W1 at 100,000 values / the yardstick", "w1-small-shell", "w1-small-yardstick"),
    ("W1 at 100,000 values / the tree floor", "w1-small-shell", "w1-small-tree-floor"),
    ("W4 / the literal-batched drawing", "w4-shell", "w4-literal-floor"),
)
TOP = 5


def read_counts(path):
    """The run's totals and its totals by function: instructions, D1 misses
    (reads and writes), LL misses (instructions and data)."""
    events, by_function, function = [], {}, "?"
    with open(path) as f:
        for line in f:
            if line.startswith("events:"):
                events = line.split()[1:]
            elif line.startswith("fn="):
                function = line[3:].rstrip("\n")
            elif line[:1].isdigit():
                numbers = [int(x) for x in line.split()[1:]]
                counts = dict(zip(events, numbers))
                totals = by_function.setdefault(function, [0, 0, 0])
                totals[0] += counts.get("Ir", 0)
                totals[1] += counts.get("D1mr", 0) + counts.get("D1mw", 0)
                totals[2] += counts.get("ILmr", 0) + counts.get("DLmr", 0) + counts.get("DLmw", 0)
    whole = [sum(t[i] for t in by_function.values()) for i in range(3)]
    return whole, by_function


def exact(n):
    return f"{n:,}"


def short(function):
    """The function's name without its namespace, template arguments,
    parameters and return type."""
    name = function.replace("(anonymous namespace)::", "")
    if name.startswith("("):
        return name  # "(below main)"
    plain, depth = "", 0
    for c in name:
        depth += (c == "<") - (c == ">")
        if depth == 0 and c != ">":
            plain += c
    return plain.split("(")[0].split(" ")[-1]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    runs = {}
    for entry in sorted(os.listdir(sys.argv[1])):
        if entry.endswith(".cg"):
            runs[entry[:-3]] = read_counts(os.path.join(sys.argv[1], entry))

    print("| Run | Instructions | D1 misses | LL misses |")
    print("|---|---:|---:|---:|")
    for name, (whole, _) in runs.items():
        print(f"| {name} | {exact(whole[0])} | {exact(whole[1])} | {exact(whole[2])} |")
    print()
    print("| Figure | Instructions | D1 misses | LL misses |")
    print("|---|---:|---:|---:|")
    for figure, run, reference in COMPARISONS:
        if run in runs and reference in runs:
            a, b = runs[run][0], runs[reference][0]
            print(f"| {figure} | " + " | ".join(f"{x / y:.3f}x" if y else "-" for x, y in zip(a, b)) + " |")
    for name in ("w1-small-shell", "w4-shell"):
        if name not in runs:
            continue
        whole, by_function = runs[name]
        print()
        for what, column in (("instructions", 0), ("D1 misses", 1)):
            print(f"{name}, the functions with most {what} (their shares of the run's instructions, "
                  "D1 misses):")
            for function, totals in sorted(by_function.items(), key=lambda item: -item[1][column])[:TOP]:
                shares = [f"{100 * t / w:.1f} %" if w else "-" for t, w in zip(totals, whole)]
                print(f"  {shares[0]:>7} {shares[1]:>7}  {short(function)}")


if __name__ == "__main__":
    main()
