#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares the shell's drawings with those of the model, tests/shell_model.py.

Random mode (the default): every seed of a fixed set makes a script of "+"
lines of one shape (random, sorted runs, zigzags, full trees, combs, small
and wide value ranges, negatives, the extreme ints, trees near and past 1000
rows) with "p", "-" and "r" lines between; the script goes through the binary
and every answer must equal the model's. Which node takes the place of a
removed one is fixed: a deleted node with two children gives its place to
its in-order successor, and a prune keeps the remaining nodes in their
relative places. The model applies the same rules, so after a "-" or an "r"
the "P" line and every drawing show the shape it predicts.

Deep mode (--deep): one zigzag of 20000 values, each on the other side of its
parent, drawn through the shell: about 40000 rows, a while for the model to
draw, so the whole drawing is checked against the rows that such a zigzag
must have (every node one child, all edges in one column, the root's centre
taken from the first 1000 rows only), and those rows are checked against the
model's drawing of a zigzag of 1600 values.

On a mismatch it prints the seed, the script (also saved to a file), the
smallest tree it can find that is still drawn wrong, and a readable diff.

Usage:
  check_drawings.py BINARY                 the fixed seeds (a few seconds)
  check_drawings.py --long BINARY          many more seeds, bigger trees
  check_drawings.py [--long] --seed N BINARY   one seed, e.g. to reproduce
  check_drawings.py --deep [--size N] BINARY
"""
import argparse
import difflib
import os
import random
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import shell_model as model  # noqa: E402

FIXED_SEEDS = range(48)
LONG_SEEDS = range(1000, 3000)
LINE_LIMIT = 1000  # bytes per script line, newline included; a read takes 1023
BANNER, PROMPT, WARNING = model.BANNER.decode(), model.PROMPT.decode(), model.WARNING.decode()
INT_MIN, INT_MAX = model.INT_MIN, model.INT_MAX

# Insertion order and rows, worked out by hand from the layout rules: the
# model must draw these before it is trusted with random trees.
WORKED_DRAWINGS = [
    ([5], ["5"]),
    ([5, 3], ["  5", " /", "3"]),
    ([5, 8], ["5", " \\", "  8"]),
    ([5, 3, 8], ["  5", " / \\", "3   8"]),
    ([10, 5, 15], [" 10", " / \\", "5  15"]),
    ([4, 2, 6, 1, 3, 5, 7],
     ["      4", "     / \\", "    /   \\", "   /     \\", "  2       6", " / \\     / \\",
      "1   3   5   7"]),
    ([10, -5, -20, 0, 123],
     ["     10", "     / \\", "    /   \\", "   -5   123", "  / \\", "-20  0"]),
    # Two-character labels: a left child's reaches right of its centre, a
    # right child's and the root's reach left of it.
    ([50, 20, 80, 10, 30, 60, 90],
     ["       50", "       / \\", "      /   \\", "     /     \\", "    /       \\",
      "   20       80", "  / \\       / \\", " /   \\     /   \\", "10   30   60   90"]),
    # The longest labels, whole.
    ([0, INT_MIN, INT_MAX],
     ["            0"] + [" " * (12 - i) + "/" + " " * (2 * i - 1) + "\\" for i in range(1, 7)]
     + ["-2147483648   2147483647"]),
    # An edge counts only on its own side: the "\" under 3 does not hold the
    # left subtree off, and -37 ends two blanks before it.
    ([-23, 5, 3, -40, -37, 4, -56],
     ["       -23", "       / \\", "      /   \\", "     /     \\", "   -40      5", "   / \\     /",
      "  /   \\   3", "-56   -37  \\", "            4"]),
]


def model_drawing(values):
    """The model's drawing of the tree that inserting values makes."""
    return model.draw(model.tree_of(values)).decode()


def worked_drawing_failures():
    """The worked drawings that the model does not reproduce, with its rows."""
    return ["%s drawn as:\n%s" % (values, model_drawing(values)) for values, rows in WORKED_DRAWINGS
            if model_drawing(values) != "".join(row + "\n" for row in rows)]


# ---- Running the binary -------------------------------------------------------

def run_shell(binary, script, timeout=120):
    """Runs the script; returns the output of each script line, in order."""
    done = subprocess.run([binary], input=script.encode(), capture_output=True, timeout=timeout)
    out = done.stdout.decode("latin-1")
    problems = []
    if done.returncode != 0:
        problems.append("exit status %d" % done.returncode)
    if done.stderr:
        problems.append("standard error: %r" % done.stderr[:500])
    if not out.startswith(BANNER):
        problems.append("output does not start with the banner: %r" % out[:200])
        return None, problems
    # A drawing never holds "> ", so the prompts cut the output into the
    # answers of the lines, with nothing after the last prompt.
    pieces = out[len(BANNER):].split(PROMPT)
    lines = script.splitlines()
    if len(pieces) != len(lines) + 2 or pieces[0] != "" or pieces[-1] != "":
        problems.append("%d prompts for %d lines" % (len(pieces) - 1, len(lines)))
        return None, problems
    return pieces[1:-1], problems


def plus_lines(values):
    """'+' lines holding values in order, each line within LINE_LIMIT."""
    lines, words = [], []
    for value in values:
        word = str(value)
        if words and len("+ " + " ".join(words + [word])) + 1 > LINE_LIMIT:
            lines.append("+ " + " ".join(words))
            words = []
        words.append(word)
    if words:
        lines.append("+ " + " ".join(words))
    return lines


# ---- Readable mismatches ---------------------------------------------------------

def visible(text):
    """Lines with their ends marked, so that blanks at the end show."""
    return [line + "$" for line in text.split("\n")]


def drawing_diff(want, got, limit=60):
    diff = difflib.unified_diff(visible(want), visible(got), "model", "binary", lineterm="", n=2)
    lines = list(diff)
    if len(lines) > limit:
        lines = lines[:limit] + ["... (%d more diff lines)" % (len(lines) - limit)]
    return "\n".join(lines)


def drawn_wrongly(binary, values):
    """True when the binary's drawing of the tree made by values differs from the model's."""
    script = "\n".join(plus_lines(values) + ["p"]) + "\n"
    answers, problems = run_shell(binary, script)
    if answers is None or problems:
        return True
    return answers[-1] != model_drawing(values)


def shrink(binary, values, budget_seconds=30):
    """A shorter insertion sequence that is still drawn wrongly, found by
    dropping values (whole chunks first, then single ones) while it fails."""
    start = time.monotonic()
    chunk = max(1, len(values) // 2)
    while chunk >= 1 and time.monotonic() - start < budget_seconds:
        i, dropped = 0, False
        while i < len(values) and time.monotonic() - start < budget_seconds:
            trial = values[:i] + values[i + chunk:]
            if trial and drawn_wrongly(binary, trial):
                values, dropped = trial, True
            else:
                i += chunk
        if not dropped:
            chunk //= 2
    return values


def report_mismatch(binary, seed, script, line_no, what, tree_values):
    """Prints everything needed to reproduce and read one failure."""
    path = os.path.join(tempfile.gettempdir(), "check_drawings_seed_%s.in" % seed)
    with open(path, "w") as saved:
        saved.write(script)
    lines = script.splitlines()
    print("FAILURE, seed %s, script line %d (%r)" % (seed, line_no + 1, lines[line_no][:60]))
    print("  the whole script is in %s; its first lines:" % path)
    for line in lines[:min(len(lines), 12)]:
        print("    " + (line if len(line) <= 100 else line[:100] + " ..."))
    print(what)
    if tree_values and not drawn_wrongly(binary, tree_values):
        print("  this tree is drawn right in a fresh shell: the lines before it matter")
    elif tree_values:
        small = shrink(binary, tree_values)
        print("  smallest failing tree found (inserted in this order, then 'p'):")
        print("    + " + " ".join(map(str, small)))
        print(drawing_diff(model_drawing(small), shell_drawing(binary, small)))


def shell_drawing(binary, values):
    script = "\n".join(plus_lines(values) + ["p"]) + "\n"
    answers, problems = run_shell(binary, script)
    return answers[-1] if answers else "(no drawing: %s)" % "; ".join(problems)


# ---- Random scripts --------------------------------------------------------------


def any_length_value(rng):
    """A value whose label may have any length from 1 to 11."""
    roll = rng.random()
    if roll < 0.08:
        return rng.choice([INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0, -1, 1])
    digits = rng.randint(1, 10)
    magnitude = rng.randint(10 ** (digits - 1) if digits > 1 else 0, 10 ** digits - 1)
    value = -magnitude if rng.random() < 0.5 else magnitude
    return max(INT_MIN, min(INT_MAX, value))


def value_pool(rng, n):
    """n distinct values from a small or a wide range."""
    kind = rng.randrange(3)
    if kind == 0:
        low = rng.randint(-20, 20)
        return rng.sample(range(low, low + max(n, 1) * 2), n)
    if kind == 1:
        low = rng.choice([-100000, -1000, 0, 99990, INT_MAX - 5 * n, INT_MIN])
        return rng.sample(range(low, low + 5 * n + 1), n)
    values = set()
    while len(values) < n:
        values.add(any_length_value(rng))
    return list(values)


def shape_random(rng, n):
    pool = value_pool(rng, n)
    # A few repeats: a value already held is kept once.
    return [rng.choice(pool[:i]) if i and rng.random() < 0.1 else v for i, v in enumerate(pool)]


def shape_sorted_runs(rng, n):
    pool = sorted(value_pool(rng, n))
    runs, i = [], 0
    while i < len(pool):
        length = rng.randint(1, max(1, n // 2))
        runs.append(pool[i:i + length])
        i += length
    rng.shuffle(runs)
    return [v for run in runs for v in (run if rng.random() < 0.5 else run[::-1])]


def shape_zigzag(rng, n):
    pool = sorted(value_pool(rng, n))
    low, high, values = 0, len(pool) - 1, []
    take_low = rng.random() < 0.5
    while low <= high:
        if take_low:
            values.append(pool[low])
            low += 1
        else:
            values.append(pool[high])
            high -= 1
        if rng.random() < 0.85:  # now and then the same side twice: a kink
            take_low = not take_low
    return values


def median_first(pool):
    """The order that makes a full tree of a sorted pool."""
    values, pending = [], [(0, len(pool))]
    while pending:
        low, high = pending.pop(0)
        if low < high:
            middle = (low + high) // 2
            values.append(pool[middle])
            pending += [(low, middle), (middle + 1, high)]
    return values


def shape_full(rng, n):
    values = median_first(sorted(value_pool(rng, n)))
    extra = rng.randint(0, 3)  # a few leaves out of place
    return values[:len(values) - extra] + rng.sample(values[len(values) - extra:], extra)


def shape_comb(rng, n):
    """A chain, each node of which has a small full tree on its other side."""
    pool = sorted(value_pool(rng, n))
    spine, bushes = [], []
    i, going_right = 0, rng.random() < 0.5
    while i < len(pool):
        size = rng.randint(0, 4)
        group = pool[i:i + size + 1]
        i += size + 1
        if going_right:
            spine.append(group[0])
            bushes += median_first(group[1:])
        else:
            spine.append(group[-1])
            bushes += median_first(group[:-1])
    if not going_right:
        spine.reverse()
    return spine + bushes


def tall_zigzag(rng, lo, hi, pairs, step):
    """A zigzag between lo and hi, 2 * pairs nodes (about 4 * pairs rows),
    with small subtrees on the free side of some of its nodes and a small
    random subtree under its bottom node."""
    values = []
    for k in range(pairs):
        values += [lo + step * k, hi - step * k]
    if rng.random() < 0.5:
        values[0::2], values[1::2] = values[1::2], values[0::2]  # the highs first
    bushes = []
    for v in values:
        if rng.random() < 0.15:
            side = rng.choice([-1, 1])
            bushes += [v + side * rng.randint(1, step - 1) for _ in range(rng.randint(1, 6))]
    middle = (lo + hi) // 2
    tail = rng.sample(range(middle - 50, middle + 50), rng.randint(0, 12))
    return values + bushes + tail


def shape_tall(rng, n):
    """Rows near and past 1000: one tall zigzag, or two side by side under
    one root, whose parts past the 1000th row the layout does not see."""
    step = 1000
    if rng.random() < 0.5:
        pairs = rng.randint(240, 270)
        width = step * pairs * 2
        return tall_zigzag(rng, -width, width, pairs, step)
    pairs = rng.randint(235, 260)
    width = step * pairs * 2
    return ([0] + tall_zigzag(rng, -2 * width - 1, -1, pairs, step)
            + tall_zigzag(rng, 1, 2 * width + 1, pairs, step))


SHAPES = [shape_random, shape_sorted_runs, shape_zigzag, shape_full, shape_comb,
          shape_random, shape_zigzag, shape_sorted_runs, shape_comb, shape_full,
          shape_random, shape_tall]


def make_script(seed, long_run):
    """The lines of the script of one seed."""
    rng = random.Random(seed)
    shape = SHAPES[seed % len(SHAPES)]
    n = rng.randint(1, 400 if long_run else 60)
    values = shape(rng, n)
    lines = []
    held = []
    for line in plus_lines(values) if len(values) > 40 else [
            "+ " + " ".join(map(str, values[i:i + 7])) for i in range(0, len(values), 7)]:
        lines.append(line)
        held += [int(word) for word in line.split()[1:]]
        if shape is shape_tall:
            continue  # drawn once, at the end: each drawing costs the model a while
        if rng.random() < 0.5:
            lines.append("p")
        if rng.random() < 0.2:
            if rng.random() < 0.6:
                lines.append("- %d" % rng.choice(held + [any_length_value(rng)]))
            else:
                a, b = sorted(rng.choice(held) for _ in range(2))
                if rng.random() < 0.1:
                    a, b = b + 1, a  # an empty range: the tree is emptied
                lines.append("r %d %d" % (a, b))
            lines.append("P")  # the new shape, plainer to read than its drawing
            lines.append("p")
    lines.append("p")
    return lines


def check_script(binary, seed, lines):
    """Runs one script and checks every answer against the model's; returns
    True when all match."""
    script = "\n".join(lines) + "\n"
    answers, problems = run_shell(binary, script)
    if answers is None or problems:
        report_mismatch(binary, seed, script, len(lines) - 1, "  " + "; ".join(problems), None)
        return False
    shell = model.Shell()
    for line_no, (line, answer) in enumerate(zip(lines, answers)):
        want = shell.answer(line.encode() + b"\n").decode()
        if answer == want:
            continue
        if line == "p":
            report_mismatch(binary, seed, script, line_no, drawing_diff(want, answer), model.pre_order(shell.root))
        else:
            print("FAILURE, seed %s, line %d %r: answer %r, expected %r"
                  % (seed, line_no + 1, line[:60], answer[:300], want[:300]))
        return False
    return True


def run_random(binary, seeds, long_run):
    problems = worked_drawing_failures()
    if problems:
        print("the model itself is wrong:\n" + "\n".join(problems))
        return 1
    failed = drawings = 0
    for seed in seeds:
        lines = make_script(seed, long_run)
        drawings += lines.count("p")
        if not check_script(binary, seed, lines):
            failed += 1
            if failed >= 3:
                print("stopping after 3 failing seeds")
                break
    print("%d seeds, %d drawings compared, %d seeds failed" % (len(seeds), drawings, failed))
    return 1 if failed else 0


# ---- The deep zigzag ------------------------------------------------------------

def zigzag_values(n):
    """n values, each inserted on the other side of its parent: lows rising
    and highs falling, every low below every high. The lows stay short for
    the first 1000 rows and grow to nine and ten digits deep down, where
    their labels reach left of the drawing's first column."""
    count_lows, count_highs = (n + 1) // 2, n // 2
    lows = list(range(-300, -300 + min(count_lows, 600)))
    grown = count_lows - len(lows)
    for k in range(1, grown + 1):
        lows.append(max(lows[-1] + 1, int(300 * (5e6 ** (k / grown)))))  # up to 1.5e9
    highs = [INT_MAX - 7 * k for k in range(count_highs)]
    assert not highs or lows[-1] < highs[-1]
    values = []
    for k, low in enumerate(lows):
        values.append(low)
        if k < count_highs:
            values.append(highs[k])
    return values


def zigzag_rows(values):
    """The rows a zigzag must be drawn with, and how many of its labels start
    left of column 0 by the layout. Every node has one child, so every edge
    length is 1: a node at centre x has its child at x + 2 (a high, right
    child) or x - 2 (a low, left child) two rows down, and every edge, "\\"
    below a low or "/" below a high, stands in the column between. The
    root's centre is placed by the first 1000 rows alone; a deeper label that
    would start left of column 0 starts in column 0."""
    starts = []
    for j, value in enumerate(values):
        label = "%d" % value
        x, isleft = (0, 0) if j == 0 else ((2, 0) if j % 2 else (0, 1))
        starts.append(x - (len(label) - isleft) // 2)
    xmin = min([0] + [starts[j] for j in range(len(values)) if 2 * j < model.MAX_DRAW_HEIGHT])
    rows = []
    for j, value in enumerate(values):
        rows.append(" " * max(0, starts[j] - xmin) + "%d" % value)
        if j + 1 < len(values):
            rows.append(" " * (1 - xmin) + ("\\" if j % 2 == 0 else "/"))
    return rows, sum(1 for start in starts if start < xmin)


def zigzag_drawing(values):
    """The whole text of the zigzag's drawing, the warning included, and how
    many of its labels start left of column 0 by the layout."""
    rows, clamped = zigzag_rows(values)
    warning = WARNING if len(rows) >= model.MAX_DRAW_HEIGHT else ""
    return "".join(row + "\n" for row in rows) + warning, clamped


def run_deep(binary, size):
    failures = []
    # The rows of a zigzag, first checked against the model on one of 1600
    # values (3199 rows, labels past row 1000 starting left of column 0).
    small = zigzag_values(1600)
    want, clamped = zigzag_drawing(small)
    if clamped == 0:
        failures.append("no label of the small zigzag starts left of column 0")
    if model_drawing(small) != want:
        failures.append("the expected zigzag rows do not match the model's:")
        failures.append(drawing_diff(model_drawing(small), want))

    # Then the binary's drawing of the deep one against its expected rows.
    values = zigzag_values(size)
    want, clamped = zigzag_drawing(values)
    if clamped == 0:
        failures.append("no deep label starts left of column 0; the case lost its point")
    script = "\n".join(plus_lines(values) + ["p"]) + "\n"
    answers, problems = run_shell(binary, script, timeout=600)
    failures += problems
    if answers is not None and answers[-1] != want:
        failures.append("the drawing has %d lines, expected %d (the warning included)"
                        % (answers[-1].count("\n"), want.count("\n")))
        failures.append(drawing_diff(want, answers[-1]))
    if failures:
        print("DEEP ZIGZAG of %d values FAILED:" % size)
        print("\n".join(failures))
        return 1
    print("deep zigzag of %d values: %d rows (%d labels pushed to column 0) and the warning line"
          " as expected" % (size, want.count("\n") - 1, clamped))
    return 0


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("binary")
    parser.add_argument("--long", action="store_true", help="many more seeds, bigger trees")
    parser.add_argument("--seed", type=int, help="run only this seed")
    parser.add_argument("--deep", action="store_true", help="the deep zigzag instead")
    parser.add_argument("--size", type=int, default=20000, help="values in the deep zigzag")
    options = parser.parse_args()
    if options.deep:
        return run_deep(options.binary, options.size)
    if options.seed is not None:
        seeds = [options.seed]
    else:
        seeds = LONG_SEEDS if options.long else FIXED_SEEDS
    return run_random(options.binary, list(seeds), options.long)


if __name__ == "__main__":
    sys.exit(main())
