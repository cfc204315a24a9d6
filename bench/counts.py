#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints instruction counts from cachegrind's output files, and judges them.

    counts.py DIR
        make bench's counts part: per run, the instructions and the simulated
        first-level data and last-level cache misses, each figure against its
        reference, and the functions with most instructions.
    counts.py --guard BOUNDS DIR [COMPILER]
        the instruction-count guard (bench/count_guard.sh): each figure of
        BOUNDS (bench/count_bounds.txt) against its bound for COMPILER (as
        gcc-12; the lines of "other" when it has none); exits with status
        1 when one exceeds it, 2 when a run is missing.

DIR holds NAME.cg, one cachegrind output file per run: w1-guard-shell,
w1-guard-literal, w1-guard-tree-floor, w4-shell, w4-literal-batched,
session-shell, session-floor.
"""

import os
import sys

# (figure, run, reference run)
COMPARISONS = (
    ("W1 at 66,667 values / the literal build", "w1-guard-shell", "w1-guard-literal"),
    ("W1 at 66,667 values / the tree floor", "w1-guard-shell", "w1-guard-tree-floor"),
    ("W4 / the literal-batched drawing", "w4-shell", "w4-literal-batched"),
    ("start-up: one run of the 10-line script / its floor", "session-shell", "session-floor"),
)
# make bench's targets for the instructions: (figure, run, reference, at most)
TARGETS = (
    ("W1's instructions at 66,667 values, 18 to a line / the literal build's", "w1-guard-shell",
     "w1-guard-literal", 0.40),
    ("W4's instructions / the literal-batched drawing's", "w4-shell", "w4-literal-batched", 0.85),
)
TOP = 5
# A bound this far above its figure no longer guards the figure closely.
SLACK = 1.05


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


def read_runs(directory):
    runs = {}
    for entry in sorted(os.listdir(directory)):
        if entry.endswith(".cg"):
            runs[entry[:-3]] = read_counts(os.path.join(directory, entry))
    return runs


def instructions(runs, name):
    return runs[name][0][0]


def target_rows(directory):
    """make bench's instruction targets, for its table: (figure, ratio,
    bound) of each target whose runs are in directory."""
    runs = read_runs(directory) if os.path.isdir(directory) else {}
    return [(figure, instructions(runs, run) / instructions(runs, reference), bound)
            for figure, run, reference, bound in TARGETS if run in runs and reference in runs]


def read_bounds(path, compiler):
    """(run, reference, bound, figure) per line of the bounds file for
    compiler, or for "other" when the file has no line for it."""
    rows = {}
    with open(path) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                key, run, reference, bound, figure = line.split(None, 4)
                rows.setdefault(key, []).append((run, reference, float(bound), figure.strip()))
    return rows.get(compiler) or rows.get("other", [])


def guard(bounds_path, directory, compiler):
    runs = read_runs(directory)
    bounds = read_bounds(bounds_path, compiler)
    failed = missing = False
    print("| Figure | Instructions | Reference's | Ratio | Bound | Verdict |")
    print("|---|---:|---:|---:|---:|---|")
    for run, reference, bound, figure in bounds:
        if run not in runs or reference not in runs:
            print(f"| {figure} | - | - | - | {bound:.3f}x | NOT COUNTED: {run} or {reference} is missing |")
            missing = True
            continue
        a, b = instructions(runs, run), instructions(runs, reference)
        ratio = a / b
        if ratio > bound:
            verdict = "FAILED: above its bound"
            failed = True
        elif ratio * SLACK < bound:
            verdict = f"within; more than {round((SLACK - 1) * 100)} % under its bound, which may come down"
        else:
            verdict = "within"
        print(f"| {figure} | {exact(a)} | {exact(b)} | {ratio:.4f}x | {bound:.3f}x | {verdict} |")
    for figure, run, reference in COMPARISONS:
        if run in runs and reference in runs and not any(
                (r, ref) == (run, reference) for r, ref, _, _ in bounds):
            a, b = instructions(runs, run), instructions(runs, reference)
            print(f"| {figure} | {exact(a)} | {exact(b)} | {a / b:.4f}x | - | information |")
    if failed:
        print("\nThe instruction-count guard FAILED: a change costs more instructions than its bound allows. "
              "If it is meant to, move the bound (bench/README.md, \"The instruction-count guard\").")
    return 2 if missing else 1 if failed else 0


def main():
    if len(sys.argv) in (4, 5) and sys.argv[1] == "--guard":
        sys.exit(guard(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) == 5 else "other"))
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    runs = read_runs(sys.argv[1])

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
    for name in ("w1-guard-shell", "w4-shell"):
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
