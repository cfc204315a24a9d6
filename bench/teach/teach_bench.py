#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The teaching mode's cost against the plain shell on the same scripts.

Usage: teach_bench.py BINARY [--rounds N] [--callgrind] [--sizes 10000,30000,100000]

Each script runs plain, with --teach, and with --teach and "n" first
(narration off), in alternation for N rounds (default 5), its output thrown
away; the table gives the median processor time (user + system) of each,
the teaching runs' ratio to the plain one, and the minor page faults (the
memory touched: a child's largest resident size would count its parent's
pages from before exec). The scripts: an ascending chain of each size (one "+" a
line, then "h"), and 10^5 random lines (70% "+", 15% "-", 15% "f", values
from -10^6 to 10^6, seed 1). With --callgrind, the instruction counts of
valgrind's callgrind for the chains of 10^4 and 3*10^4 and the random script,
plain and --teach: exact where times are noisy.
"""
import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile


def chain(size):
    return "".join(f"+ {i}\n" for i in range(1, size + 1)) + "h\nq\n"


def random_script(lines=100_000):
    rng = random.Random(1)
    out = []
    for _ in range(lines):
        kind, value = rng.random(), rng.randint(-10**6, 10**6)
        out.append(("+ " if kind < 0.7 else "- " if kind < 0.85 else "f ") + str(value))
    return "\n".join(out) + "\nh\ns\nq\n"


def measure(binary, args, path):
    """(processor seconds, minor faults) of one run."""
    with open(path, "rb") as script, open(os.devnull, "wb") as sink:
        child = subprocess.Popen([binary, *args], stdin=script, stdout=sink)
        _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{binary} {args} < {path}: status {status}")
    return usage.ru_utime + usage.ru_stime, usage.ru_minflt


def instructions(binary, args, path):
    with open(path, "rb") as script, tempfile.NamedTemporaryFile() as out:
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out.name}", binary, *args],
                              stdin=script, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("binary")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--sizes", default="10000,30000,100000")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    with tempfile.TemporaryDirectory() as folder:
        scripts = []
        for size in (int(s) for s in options.sizes.split(",")):
            scripts.append((f"chain of {size}", chain(size)))
        scripts.append(("random 10^5 lines", random_script()))
        paths = {}
        for name, text in scripts:
            paths[name] = os.path.join(folder, name.replace(" ", "_").replace("^", ""))
            with open(paths[name], "w") as f:
                f.write(text)
            with open(paths[name] + ".quiet", "w") as f:
                f.write("n\n" + text)
        modes = [("plain", [], ""), ("teach", ["--teach"], ""), ("teach, n", ["--teach"], ".quiet")]
        print(f"{'script':20} {'run':10} {'CPU s':>8} {'ratio':>6} {'minflt':>8}")
        for name, _ in scripts:
            figures = {mode: [] for mode, _, _ in modes}
            for _ in range(options.rounds):
                for mode, args, suffix in modes:
                    figures[mode].append(measure(binary, args, paths[name] + suffix))
            base = statistics.median(f[0] for f in figures["plain"])
            for mode, _, _ in modes:
                cpu = statistics.median(f[0] for f in figures[mode])
                faults = int(statistics.median(f[1] for f in figures[mode]))
                print(f"{name:20} {mode:10} {cpu:8.3f} {cpu / base if base else 0:6.2f} {faults:8d}")
        if options.callgrind:
            print(f"\n{'script':20} {'plain Ir':>16} {'--teach Ir':>16} {'ratio':>6}")
            for name, _ in scripts:
                if name == "chain of 100000":
                    continue  # hours under callgrind
                plain = instructions(binary, [], paths[name])
                teach = instructions(binary, ["--teach"], paths[name])
                print(f"{name:20} {plain:16,d} {teach:16,d} {teach / plain:6.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
