#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the benchmark workloads (scripts for the shell's standard input).

    make_workloads.py OUTDIR
    make_workloads.py --small OUTDIR   (only w1-small.txt and w1-small-ops.bin:
                                        W1 at 100,000 values, for valgrind)
    make_workloads.py --large OUTDIR   (only scale-10000000.txt, the largest
                                        of the scale table: 2 minutes, 120 MB)
    make_workloads.py --guard OUTDIR   (only w1-guard.txt, w1-guard-ops.bin,
                                        w4.txt and session.txt: the
                                        instruction-count guard's)

Every file is the same on every machine and every Python version: the random
numbers come from a fixed-seed splitmix64 generator written out below, not from
the random module, whose algorithms may change between versions. That keeps
the output checksums in bench/README.md valid.

The files:
  w1.txt            1,000,000 distinct random ints inserted 100 to a line, then
                    1,000,000 "f" lines (half of them hits, in random order),
                    then 1,000,000 "-" lines (every value, in another random
                    order), then "s", "h", "I", "q".
  w1-shell.txt      W1 with every value v replaced by sign(v) * (10,000,000 +
                    |v| mod 97): the same commands, words of the same lengths
                    and as many result lines, but a tree of under 200 nodes,
                    so it times the shell's own part of W1 (reading, splitting,
                    checking, allocating, printing) without the cache misses.
  w1-guard.txt      W1 at 66,667 values inserted 18 to a line (the shorter
                    lines of a script typed by hand), and its values parsed,
                    w1-guard-ops.bin, for the instruction counts and their
                    guard (bench/count_guard.sh).
  w1-ops.bin        W1's tree operations, parsed: native ints in three
                    sections (values inserted, searched for, deleted), each
                    its count and then its values, for bench/floors/tree_ops.cpp.
  session.txt       a 10-line script of most commands on a tree of 7 values,
                    for the time of one short run.
  w2.txt            1 to 20000 inserted in order, 100 to a line, then "s", "h",
                    "I", "P", "O", "q".
  w2-balanced.txt   the same values in the breadth-first order of range
                    middles (a balanced tree): the same lines and nearly the
                    same output, but short walks; W2 less this is W2's chain.
  w3-N.txt          a zigzag of N values (1, N, 2, N-1, ...: each value on the
                    other side of its parent), 100 to a line, then "p", "q";
                    N = 20000 and 40000.
  w3-N-noprint.txt  the same without "p", and
  w3-N-p100.txt     the same with "p" 100 times: inserting a zigzag is quadratic
                    and hides one drawing, so these two give the drawing's share.
  w4.txt            the 4095 values of a perfect tree of height 11, inserted in
                    level order, 100 to a line, then "p" ten times, "q".
  w4-noprint.txt    the same without the drawings.
  scale-N.txt       N distinct random ints (one from each of N equal slices of
                    -999,999,999 .. 999,999,999, then shuffled) inserted 80 to
                    a line, then "s", "h", "I", "q"; N = 10,000, 100,000 and
                    1,000,000, and 10,000,000 with --large.
"""

import array
import os
import sys

SEED = 20240501
MASK64 = (1 << 64) - 1

# W1 values have at most 9 characters (sign included), so a line of "+" and
# 100 values stays under the 1023 characters of one read.
W1_COUNT = 1_000_000
W1_LOW = -99_999_999
W1_HIGH = 99_999_999
PER_LINE = 100
W1_GUARD_COUNT = 66_667
W1_GUARD_PER_LINE = 18


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK64

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)

    def below(self, n):
        """A uniform integer in [0, n), without modulo bias."""
        limit = (1 << 64) - ((1 << 64) % n)
        while True:
            r = self.next()
            if r < limit:
                return r % n

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.below(i + 1)
            items[i], items[j] = items[j], items[i]


def insert_lines(values, per_line=PER_LINE):
    for start in range(0, len(values), per_line):
        yield "+ " + " ".join(str(v) for v in values[start : start + per_line])


def write(path, lines):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        for line in lines:
            out.write(line)
            out.write("\n")


def w1_lines(rng, count=W1_COUNT, per_line=PER_LINE):
    span = W1_HIGH - W1_LOW + 1
    held = set()
    values = []
    while len(values) < count:
        v = W1_LOW + rng.below(span)
        if v not in held:
            held.add(v)
            values.append(v)
    # Half hits (distinct held values), half misses (values never inserted).
    hits = values[:]
    rng.shuffle(hits)
    queries = hits[: count // 2]
    while len(queries) < count:
        v = W1_LOW + rng.below(span)
        if v not in held:
            queries.append(v)
    rng.shuffle(queries)
    deletions = values[:]
    rng.shuffle(deletions)

    yield from insert_lines(values, per_line)
    for v in queries:
        yield f"f {v}"
    for v in deletions:
        yield f"- {v}"
    yield from ("s", "h", "I", "q")


def small_value(word):
    v = int(word)
    return str((-1 if v < 0 else 1) * (10_000_000 + abs(v) % 97))


def shell_only_lines(w1_path):
    with open(w1_path, encoding="ascii") as f:
        for line in f:
            words = line.split()
            if len(words) > 1:
                yield " ".join([words[0]] + [small_value(w) for w in words[1:]])
            else:
                yield line.rstrip("\n")


def write_ops(w1_path, ops_path):
    """W1's values by command, in script order: the tree floor's input."""
    sections = {"+": array.array("i"), "f": array.array("i"), "-": array.array("i")}
    with open(w1_path, encoding="ascii") as f:
        for line in f:
            words = line.split()
            if words[0] in sections:
                sections[words[0]].extend(int(w) for w in words[1:])
    with open(ops_path, "wb") as out:
        for values in sections.values():
            array.array("i", [len(values)]).tofile(out)
            values.tofile(out)


SESSION = ("+ 8 4 12 2 6 10 14", "f 6", "f 7", "- 4", "s", "h", "p", "I", "r 3 13", "q")

W2_COUNT = 20000


def w2_lines(values):
    yield from insert_lines(values)
    yield from ("s", "h", "I", "P", "O", "q")


def balanced_order(n):
    """1..n, the middle of [1, n] first, then the middles of its halves, breadth
    first: the order bench/floors/chain_insert.c builds too."""
    order = []
    ranges = [(1, n)]
    for lo, hi in ranges:  # the list grows while it is walked: a queue
        mid = lo + (hi - lo) // 2
        order.append(mid)
        if lo < mid:
            ranges.append((lo, mid - 1))
        if mid < hi:
            ranges.append((mid + 1, hi))
    return order


def zigzag(n):
    low, high = 1, n
    order = []
    while low <= high:
        order.append(low)
        low += 1
        if low <= high:
            order.append(high)
            high -= 1
    return order


def w3_lines(n, draws):
    yield from insert_lines(zigzag(n))
    for _ in range(draws):
        yield "p"
    yield "q"


def perfect_level_order(height):
    """The values 1 .. 2^(height+1) - 1 of a perfect tree, root level first."""
    size = (1 << (height + 1)) - 1
    order = []
    for level in range(height + 1):
        step = (size + 1) >> level  # the distance between nodes of this level
        order.extend(range(step // 2, size + 1, step))
    return order


def w4_lines(draws):
    values = perfect_level_order(11)
    assert len(values) == 4095 and sorted(values) == list(range(1, 4096))
    yield from insert_lines(values)
    for _ in range(draws):
        yield "p"
    yield "q"


SCALE_SIZES = (10_000, 100_000, 1_000_000)
SCALE_LARGE = 10_000_000
SCALE_LOW = -999_999_999
SCALE_HIGH = 999_999_999
SCALE_PER_LINE = 80  # 80 values of at most 10 characters and their blanks: under 1023


def scale_lines(n):
    rng = SplitMix64(SEED ^ n)
    slice_width = (SCALE_HIGH - SCALE_LOW + 1) // n
    values = [SCALE_LOW + k * slice_width + rng.below(slice_width) for k in range(n)]
    rng.shuffle(values)
    for start in range(0, n, SCALE_PER_LINE):
        yield "+ " + " ".join(map(str, values[start : start + SCALE_PER_LINE]))
    yield from ("s", "h", "I", "q")


def main():
    args = sys.argv[1:]
    only = args[0] if args[:1] in (["--small"], ["--large"], ["--guard"]) else None
    if only:
        args = args[1:]
    if len(args) != 1 or args[0].startswith("-"):  # --help is no folder to fill
        sys.exit("usage: make_workloads.py [--small|--large|--guard] OUTDIR")
    outdir = args[0]
    os.makedirs(outdir, exist_ok=True)
    rng = SplitMix64(SEED)
    if only == "--small":
        write(os.path.join(outdir, "w1-small.txt"), w1_lines(rng, W1_COUNT // 10))
        write_ops(os.path.join(outdir, "w1-small.txt"), os.path.join(outdir, "w1-small-ops.bin"))
        return
    if only == "--guard":
        write(os.path.join(outdir, "w1-guard.txt"), w1_lines(rng, W1_GUARD_COUNT, W1_GUARD_PER_LINE))
        write_ops(os.path.join(outdir, "w1-guard.txt"), os.path.join(outdir, "w1-guard-ops.bin"))
        write(os.path.join(outdir, "w4.txt"), w4_lines(10))
        write(os.path.join(outdir, "session.txt"), SESSION)
        return
    if only == "--large":
        write(os.path.join(outdir, f"scale-{SCALE_LARGE}.txt"), scale_lines(SCALE_LARGE))
        return
    write(os.path.join(outdir, "w1.txt"), w1_lines(rng))
    write(os.path.join(outdir, "w1-shell.txt"), shell_only_lines(os.path.join(outdir, "w1.txt")))
    write(os.path.join(outdir, "w1-guard.txt"), w1_lines(SplitMix64(SEED), W1_GUARD_COUNT, W1_GUARD_PER_LINE))
    write_ops(os.path.join(outdir, "w1-guard.txt"), os.path.join(outdir, "w1-guard-ops.bin"))
    write_ops(os.path.join(outdir, "w1.txt"), os.path.join(outdir, "w1-ops.bin"))
    write(os.path.join(outdir, "session.txt"), SESSION)
    write(os.path.join(outdir, "w2.txt"), w2_lines(list(range(1, W2_COUNT + 1))))
    write(os.path.join(outdir, "w2-balanced.txt"), w2_lines(balanced_order(W2_COUNT)))
    for n in (20000, 40000):
        write(os.path.join(outdir, f"w3-{n}.txt"), w3_lines(n, 1))
        write(os.path.join(outdir, f"w3-{n}-noprint.txt"), w3_lines(n, 0))
        write(os.path.join(outdir, f"w3-{n}-p100.txt"), w3_lines(n, 100))
    write(os.path.join(outdir, "w4.txt"), w4_lines(10))
    write(os.path.join(outdir, "w4-noprint.txt"), w4_lines(0))
    for n in SCALE_SIZES:
        write(os.path.join(outdir, f"scale-{n}.txt"), scale_lines(n))


if __name__ == "__main__":
    main()
