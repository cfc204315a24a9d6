#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""bst-tester --check against its floor, its jobs, and the runs its shrinking costs.

Usage: check_bench.py BINARY EXAMPLE_DIR [--scripts N] [--rounds R] [--seeds S]

1. CPU time (user + system of the check and every process it started, as
   wait4 reports them): `--check --jobs 1 --script FILE ... -- BINARY` over N
   scripts (default 1000, 40 lines each, seed 1, written here: inserts of
   several values with repeats, deletes, finds, prunes, s, h, I, P, O, p,
   errors and blank lines), against the floor: BINARY run twice on each
   script, its outputs compared with cmp. Median of R rounds (default 3),
   the check and the floor in alternation. Target: at most 1.2 times the floor.
2. Wall time of the same check with --jobs 4 against --jobs 1, on the
   processors this process may run on (listed). Target: at most 0.35.
3. The runs of the other side that one difference costs, shrinking and
   locating included: for each of S seeds (default 10) and three faulty
   programs (the example's shell with a predecessor delete, with a crash on
   deleting an absent value, with a prune that loses a subtree), one random
   script of 40 commands checked through a wrapper that appends a line to a
   file at every start; the count less the first run (the banner's probe).
   Target: at most 200 for each difference.
Exits 1 when a target is missed or a check does not say what it should.
"""
import argparse
import os
import pathlib
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def script(rng, commands=40):
    lines = []
    held = []
    for _ in range(commands):
        kind = rng.random()
        if kind < 0.35 or not held:
            values = [rng.randint(-50, 50) for _ in range(rng.randint(1, 6))]
            if rng.random() < 0.2 and held:
                values.append(rng.choice(held))
            held += values
            lines.append("+ " + " ".join(map(str, values)))
        elif kind < 0.55:
            lines.append(f"- {rng.choice(held) if rng.random() < 0.8 else rng.randint(-60, 60)}")
        elif kind < 0.62:
            lines.append(f"f {rng.choice(held)}")
        elif kind < 0.67:
            lo = rng.randint(-50, 50)
            lines.append(f"x {lo} {lo + rng.randint(-5, 60)}")
        elif kind < 0.95:
            lines.append(rng.choice(["s", "h", "I", "P", "O", "p"]))
        else:
            lines.append(rng.choice(["", "+", "- x", "frob", "+ 99999999999"]))
    return "\n".join(lines) + "\n"


def timed(argv, stdin=None, stdout=subprocess.DEVNULL):
    """Wall seconds and CPU seconds (the process and all it waited for)."""
    start = time.monotonic()
    child = subprocess.Popen(argv, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return time.monotonic() - start, usage.ru_utime + usage.ru_stime, child.returncode


def floor(binary, files, folder):
    """CPU seconds of the floor: each script through binary twice, then cmp."""
    cpu = 0.0
    first, second = folder / "first.out", folder / "second.out"
    for name in files:
        for out in (first, second):
            with open(name, "rb") as given, open(out, "wb") as taken:
                cpu += timed([binary], stdin=given, stdout=taken)[1]
        _, used, status = timed(["cmp", "-s", str(first), str(second)])
        cpu += used
        if status != 0:
            sys.exit(f"the floor's two runs of {name} differ")
    return cpu


FAULTS = {
    "a predecessor delete": ("""    struct node *rest = bstJoin(tree->left, tree->right);
    free(tree);
    return rest;""", """    if (tree->left == NULL || tree->right == NULL) {
      struct node *rest = tree->left != NULL ? tree->left : tree->right;
      free(tree);
      return rest;
    }
    struct node *largest = tree->left;
    while (largest->right != NULL) largest = largest->right;
    tree->value = largest->value;
    tree->left = bstDelete(tree->left, largest->value);"""),
    "a crash on deleting an absent value": ("  if (tree == NULL) return NULL;\n  if (val < tree->value) {\n    tree->left = bstDelete",
                                            "  if (val < tree->value) {\n    tree->left = bstDelete"),
    "a prune that loses a subtree": ("    struct node *kept = tree->value < lo ? tree->right : tree->left;",
                                     "    struct node *kept = NULL;\n    bstFree(tree->value < lo ? tree->right : tree->left);"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("example")
    parser.add_argument("--scripts", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seeds", type=int, default=10)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    example = pathlib.Path(args.example).resolve()
    folder = pathlib.Path(tempfile.mkdtemp())
    missed = []
    try:
        rng = random.Random(1)
        files = []
        for n in range(args.scripts):
            files.append(folder / f"script-{n + 1}.txt")
            files[-1].write_text(script(rng))
        given = [arg for name in files for arg in ("--script", str(name))]

        cpus, floors, walls, walls4 = [], [], [], []
        for _ in range(args.rounds):
            wall, cpu, status = timed([binary, "--check", "--jobs", "1", *given, "--", binary])
            if status != 0:
                sys.exit(f"--check --jobs 1 on {binary} itself ended with status {status}")
            cpus.append(cpu)
            walls.append(wall)
            floors.append(floor(binary, files, folder))
            wall4, _, status = timed([binary, "--check", "--jobs", "4", *given, "--", binary])
            if status != 0:
                sys.exit(f"--check --jobs 4 ended with status {status}")
            walls4.append(wall4)
        cpu, floor_cpu = statistics.median(cpus), statistics.median(floors)
        wall, wall4 = statistics.median(walls), statistics.median(walls4)
        cores = sorted(os.sched_getaffinity(0))
        print(f"  {args.scripts} scripts of 40 lines, medians of {args.rounds} rounds")
        print(f"  --check --jobs 1, CPU time       {cpu:8.3f} s   (wall {wall:.3f} s)")
        print(f"  floor (2 runs + cmp a script)    {floor_cpu:8.3f} s")
        print(f"  ratio                            {cpu / floor_cpu:8.3f}     target at most 1.2"
              f"  {'ok' if cpu <= 1.2 * floor_cpu else 'MISSED'}")
        print(f"  --check --jobs 4, wall time      {wall4:8.3f} s   ({wall4 / wall:.3f} of --jobs 1; target at most"
              f" 0.35  {'ok' if wall4 <= 0.35 * wall else 'MISSED'})")
        print(f"  on {len(cores)} processors ({','.join(map(str, cores))}), load average"
              f" {' '.join(open('/proc/loadavg').read().split()[:3])}")
        if cpu > 1.2 * floor_cpu:
            missed.append("CPU time")
        if wall4 > 0.35 * wall:
            missed.append("--jobs 4")

        if shutil.which("cc") is None:
            print("  shrinking: skipped, no C compiler to build the faulty programs")
            return 1 if missed else 0
        source = (example / "bst.c").read_text()
        counted = folder / "runs.txt"
        for fault, (old, new) in FAULTS.items():
            assert source.count(old) == 1, fault
            (folder / "fault.c").write_text(source.replace(old, new))
            program = folder / "fault"
            subprocess.run(["cc", "-I", str(example), "-o", str(program), str(example / "shell.c"),
                            str(folder / "fault.c")], check=True)
            wrapper = folder / "counted"
            wrapper.write_text(f"#!/bin/sh\necho >>'{counted}'\nexec '{program}' \"$@\"\n")
            wrapper.chmod(0o755)
            runs = []
            for seed in range(1, args.seeds + 1):
                counted.write_text("")
                done = subprocess.run([binary, "--check", "--scripts", "1", "--seed", str(seed), "--jobs", "1",
                                       "--", str(wrapper)], capture_output=True, text=True)
                if done.returncode == 0:
                    continue  # this script does not meet the fault
                if done.returncode != 1 or "shrunk from" not in done.stdout:
                    sys.exit(f"{fault}, seed {seed}: no shrunk difference\n{done.stdout}{done.stderr}")
                runs.append(len(counted.read_text().splitlines()) - 1)
            if not runs:
                sys.exit(f"{fault}: no seed of {args.seeds} met it")
            print(f"  shrinking {fault}: {len(runs)} differences, runs of the other side median"
                  f" {statistics.median(runs):g}, most {max(runs)}; target at most 200"
                  f"  {'ok' if max(runs) <= 200 else 'MISSED'}")
            if max(runs) > 200:
                missed.append(f"shrinking {fault}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if missed:
        print("  targets missed: " + ", ".join(missed))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
