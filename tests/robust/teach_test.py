#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Teaching mode (--teach) against the plain shell, on seeded random scripts.

Usage: teach_test.py [--seeds 1,2,3] BINARY

  * narration: the scripts of random_test.py, less their "?" lines, run
    plain and with --teach: the teaching output less its "# " lines must
    be the plain output byte for byte, and the narration must be there;
  * undo and redo: random "+" (of several values), "-" and "r" lines mixed
    with "u" and "U", each followed by "P": an undo must bring back exactly
    the pre-order (the shape) from before the change it undoes, a redo the
    one after it; a line that changed nothing is no change; with nothing
    left, "u" and "U" say so and leave the tree as it is;
  * narration told true: every "+", "f" and "-" tells each step of its
    search, a stretch left out only within a run of steps in one direction
    (and says which and how many); every value a prune removes is named in
    its summary; with "n" first the output is the plain one but for the
    "Narration off" line;
  * the commands of teaching mode against the model: succ, pred, min, max
    and L on random trees; g of each kind (the same seed, the same tree);
  * the 1000 changes kept: the first one forgotten is told once, and 1000
    undos then reach the oldest kept.
"""
import argparse
import concurrent.futures
import pathlib
import random
import re
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import random_test  # noqa: E402

TEACH_WORDS = [[b"?"], [b"u"], [b"U"], [b"w"]]


def without_narration(output: bytes) -> bytes:
    return b"".join(line for line in output.splitlines(keepends=True) if not line.startswith(b"# "))


def run(binary, script, args):
    done = subprocess.run([binary, *args], input=script, capture_output=True, timeout=300)
    problems = []
    if done.returncode != 0:
        problems.append(f"exit status {done.returncode} with {args}")
    if done.stderr:
        problems.append(f"standard error with {args}: {done.stderr[:500]!r}")
    return done.stdout, problems


def narration_case(binary, seed):
    generator = random_test.Generator(seed)
    # The lines as the shell reads them, less those of the added commands.
    lines = random_test.model.command_lines(generator.script(300))
    script = b"".join(line for line in lines if random_test.model.split_words(line)[:1] not in TEACH_WORDS)
    args = [b"-e"] if seed % 2 else []
    plain, problems = run(binary, script, args)
    taught, more = run(binary, script, [b"--teach", *args])
    problems += more
    if without_narration(taught) != plain:
        problems.append("the teaching output less its narration is not the plain output:\n"
                        + random_test.first_difference(without_narration(taught), plain))
    if b"+" in script and b"\n# " not in taught:
        problems.append("no narration at all")
    return problems


def quiet_case(binary, seed):
    """With "n" first, the teaching run is the plain one but for one line."""
    lines = random_test.model.command_lines(random_test.Generator(seed).script(200))
    script = b"".join(line for line in lines if random_test.model.split_words(line)[:1] not in TEACH_WORDS)
    plain, problems = run(binary, script, [])
    quiet, more = run(binary, b"n\n" + script, [b"--teach"])
    problems += more
    banner = b"Interactive BST Tester\nEnter ? to see the list of commands.\n> "
    if quiet != plain.replace(banner, banner + b"Narration off\n> ", 1):
        problems.append("narration off is not the plain run:\n" + random_test.first_difference(quiet, plain))
    return problems


STEP = re.compile(rb"# (-?\d+) ([<>]) (-?\d+): (?:(left|right) to (-?\d+)(, found)?|(-?\d+) has no (left|right) child.*)")
GAP = re.compile(rb"# \.\.\. (\d+) more steps (left|right), (-?\d+) ([<>]) each value on the way \.\.\.")


def model_path(root, value):
    path = []
    while root is not None:
        path.append(root.value)
        if root.value == value:
            break
        root = root.left if value < root.value else root.right
    return path


def check_search_told(value, path, lines):
    """The steps told for a search of value along path (the model's), each
    comparison at its node and a gap only inside a run of one direction."""
    at = 0  # the node of path the next step compares with
    for line in lines:
        gap = GAP.fullmatch(line)
        if gap:
            count, side = int(gap[1]), gap[2].decode()
            for node in path[at:at + count]:
                if (value < node) != (side == "left"):
                    return f"{line!r} leaves out a step to the other side, at {node}"
            if int(gap[3]) != value or count < 1:
                return f"{line!r} is not about {value}"
            at += count
            continue
        step = STEP.fullmatch(line)
        if not step:
            continue
        if int(step[1]) != value or at >= len(path) or int(step[3]) != path[at]:
            return f"{line!r} is not step {at} of the path {path[:12]}"
        if (step[2] == b"<") != (value < path[at]):
            return f"{line!r} compares the wrong way"
        if step[4] is not None and (at + 1 >= len(path) or int(step[5]) != path[at + 1]):
            return f"{line!r} does not lead to the next node of {path[:12]}"
        at += 1
    moves = len(path) - 1 if path and path[-1] == value else len(path)
    if path and path[0] == value:
        return None
    return None if at == moves else f"{at} steps told of {moves}: {lines[:12]}"


def narrated(output):
    """(the line read, its answer lines) for each prompt of an echoed run."""
    answers = output.split(b"\n> ")[1:]  # narration holds "> " too, never at a line's start
    return [(answer.split(b"\n")[0], answer.split(b"\n")[1:]) for answer in answers]


def told_case(binary, seed):
    rng = random.Random(seed)
    # Long runs in one direction and turns between them: sorted stretches.
    values = []
    for _ in range(rng.randint(2, 6)):
        start = rng.randint(-500, 500)
        step = rng.choice([1, -1, 3, -3])
        values += [start + step * i for i in range(rng.randint(5, 40))]
    values += [rng.randint(-600, 600) for _ in range(20)]
    lines, tree, problems = [], None, []
    for value in values:
        lines.append(b"+ %d" % value)
    lines += [b"f %d" % rng.randint(-600, 600) for _ in range(30)]
    lines += [b"- %d" % rng.choice(values) for _ in range(10)]
    lines += [b"r %d %d" % (lo, lo + rng.randint(0, 800)) for lo in [rng.randint(-700, 300) for _ in range(3)]]
    script = b"".join(line + b"\nI\n" for line in lines)
    output, problems = run(binary, script, [b"--teach", b"-e"])
    before = set()
    for read, answer in narrated(output):
        words = read.split()
        if not words or words[0] == b"I":
            if words:
                now = {int(v) for v in answer[0].split(b":")[1].split()}
                if before - now and told_prune is not None and told_prune != sorted(before - now):
                    problems.append(f"the prune's summary names {told_prune}, it removed {sorted(before - now)}")
                before = now
            continue
        told_prune = None
        value = int(words[1])
        if words[0] in (b"+", b"f", b"-"):
            problem = check_search_told(value, model_path(tree, value), answer)
            if problem:
                problems.append(f"{read!r}: {problem}")
            tree = random_test.model.insert(tree, value) if words[0] == b"+" else (
                random_test.model.delete(tree, value) if words[0] == b"-" else tree)
        if words[0] == b"r":
            tree = random_test.model.prune(tree, value, int(words[2]))
            summary = [i for i, line in enumerate(answer) if b" gone" in line and not line.startswith(b"# gone")]
            named = b""
            if summary:
                first = answer[summary[0]]
                if b"(" in first:
                    named = first[first.index(b"(") + 1:first.index(b")")]
                else:
                    for line in answer[summary[0] + 1:]:
                        named += b" " + line[len(b"# gone:"):] if line.startswith(b"# gone:") else b" " + line[3:]
            told_prune = [int(v) for v in named.split()]
        if problems:
            break
    return problems[:3]


def level_order(root):
    level, values = [root] if root else [], []
    while level:
        values += [node.value for node in level]
        level = [child for node in level for child in (node.left, node.right) if child]
    return values


def commands_case(binary, seed):
    rng = random.Random(seed)
    values = rng.sample(range(-300, 300), rng.randint(1, 60))
    tree = random_test.model.tree_of(values)
    held = sorted(values)
    asked = [rng.randint(-320, 320) for _ in range(15)] + rng.sample(values, min(5, len(values)))
    lines = [b"n", *(b"+ %d" % v for v in values), b"min", b"max", b"L"]
    lines += [b"%s %d" % (word, v) for v in asked for word in (b"succ", b"pred")]
    output, problems = run(binary, b"".join(line + b"\n" for line in lines), [b"--teach"])
    answers = [answer for answer in output.split(b"> ")[1:]][len(values) + 1:]
    want = [b"The smallest value is %d\n" % held[0], b"The largest value is %d\n" % held[-1],
            b"Level-order traversal: " + b"".join(b"%d " % v for v in level_order(tree)) + b"\n"]
    for v in asked:
        above = [h for h in held if h > v]
        below = [h for h in held if h < v]
        want.append(b"The successor of %d is %d\n" % (v, above[0]) if above else b"%d has no successor\n" % v)
        want.append(b"The predecessor of %d is %d\n" % (v, below[-1]) if below else b"%d has no predecessor\n" % v)
    for line, got, expected in zip(lines[len(values) + 1:], answers, want):
        if got != expected:
            problems.append(f"{line!r} answered {got!r}, expected {expected!r}")
    return problems[:3]


def generate_case(binary, seed):
    n = random.Random(seed).randint(1, 40)
    height = seed % 5
    lines = [b"g random %d %d" % (n, seed), b"P", b"g random %d %d" % (n, seed), b"P", b"g sorted %d" % n, b"P",
             b"g zigzag %d" % n, b"P", b"g perfect %d" % height, b"P", b"u", b"u", b"u", b"u", b"u", b"P"]
    output, problems = run(binary, b"".join(line + b"\n" for line in lines), [b"--teach"])
    answers = without_narration(output).split(b"> ")[1:]
    pre = [answer.split(b": ", 1)[1].split() for answer in answers[1:10:2]]
    if pre[0] != pre[1] or len(pre[0]) != n or len(set(pre[0])) != n:
        problems.append(f"g random {n} {seed} twice: {pre[0]} and {pre[1]}")
    if pre[2] != [b"%d" % v for v in range(1, n + 1)]:
        problems.append(f"g sorted {n}: {pre[2]}")
    zigzag = [b"%d" % (i // 2 + 1 if i % 2 == 0 else n - i // 2) for i in range(n)]
    if pre[3] != zigzag:
        problems.append(f"g zigzag {n}: {pre[3]}")
    size = 2 ** (height + 1) - 1
    perfect = random_test.model.pre_order(random_test.model.tree_of(
        [(2 * i + 1) << (height - d) for d in range(height + 1) for i in range(2 ** d)]))
    if pre[4] != [b"%d" % v for v in perfect] or len(pre[4]) != size:
        problems.append(f"g perfect {height}: {pre[4]}")
    if answers[-2] != b"Pre-order traversal: \n":
        problems.append(f"five undos do not bring back the empty tree: {answers[-2]!r}")
    return problems


def oldest_case(binary, _seed):
    changes = UNDO_STEPS + 2
    script = b"".join(b"+ %d\n" % v for v in range(changes)) + b"u\n" * (UNDO_STEPS + 1) + b"s\n"
    output, problems = run(binary, script, [b"--teach", b"-e"])
    notices = [(read, answer) for read, answer in narrated(output) if any(b"forgotten" in line for line in answer)]
    told = [read for read, answer in notices if b"# only the last 1000 changes are kept for u: the oldest, + 0, "
            b"is forgotten, and from now on each new change forgets the oldest" in answer]
    if len(notices) != 1 or told != [b"+ %d" % UNDO_STEPS]:
        problems.append(f"the first forgotten change told after {[read for read, _ in notices]}")
    if output.count(b"Undid + ") != UNDO_STEPS or output.count(b"Nothing to undo") != 1:
        problems.append(f"{output.count(b'Undid + ')} undos, {output.count(b'Nothing to undo')} with none left")
    if b"The BST contains 2 nodes" not in output or b"Undid + 2\n" not in output:
        problems.append("the undos did not stop at the oldest change kept")
    return problems


UNDO_STEPS = 1000


def undo_script(rng):
    span = rng.choice([10, 40, 200])
    value = lambda: rng.randint(-span, span)  # noqa: E731
    lines = []
    for _ in range(rng.randint(20, 120)):
        kind = rng.choices(["insert", "delete", "prune", "undo", "redo"], [5, 3, 1, 3, 2])[0]
        if kind == "insert":
            lines.append(b"+ " + b" ".join(b"%d" % value() for _ in range(rng.randint(1, 6))))
        elif kind == "delete":
            lines.append(b"- %d" % value())
        elif kind == "prune":
            lo = value()
            lines.append(b"r %d %d" % (lo, lo + rng.randint(-3, 2 * span)))
        else:
            lines.append(b"u" if kind == "undo" else b"U")
    return lines


def undo_case(binary, seed):
    rng = random.Random(seed)
    lines = undo_script(rng)
    script = b"".join(line + b"\nP\n" for line in lines)
    output, problems = run(binary, script, [b"--teach", b"-e"])
    answers = without_narration(output).split(b"> ")[1:-1]  # one per line read, echo first; the last prompt
    pre_orders = [answer.split(b"\n")[1] for answer in answers[1::2]]
    replies = [answer.split(b"\n")[1] for answer in answers[0::2]]
    undone, redone = [], []
    shape = b"Pre-order traversal: "
    for line, reply, after in zip(lines, replies, pre_orders):
        want = None
        if line == b"u":
            if undone:
                before, changed = undone.pop()
                redone.append((before, changed))
                want = before
            elif reply != b"Nothing to undo":
                problems.append(f"u with nothing to undo answered {reply!r}")
        elif line == b"U":
            if redone:
                before, changed = redone.pop()
                undone.append((before, changed))
                want = changed
            elif reply != b"Nothing to redo":
                problems.append(f"U with nothing to redo answered {reply!r}")
        elif after != shape:
            undone.append((shape, after))
            redone.clear()
        if line in (b"u", b"U") and want is None and after != shape:
            problems.append(f"{line!r} with nothing to do changed the tree: {shape!r} to {after!r}")
        told = {b"u": b"Undid ", b"U": b"Redid "}.get(line)
        if want is not None and not reply.startswith(told):
            problems.append(f"{line!r} answered {reply!r}")
        if want is not None and after != want:
            problems.append(f"after {line!r} (answered {reply!r}) the tree is {after!r}, expected {want!r}")
        if problems:
            problems.append("script:\n" + script.decode())
            break
        shape = after
    return problems


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--seeds", help="comma-separated seeds")
    parser.add_argument("binary")
    options = parser.parse_args()
    seeds = [int(s) for s in options.seeds.split(",")] if options.seeds else range(1, 31)
    runs = [(f"narration, seed {seed}", narration_case) for seed in seeds]
    runs += [(f"undo and redo, seed {seed}", undo_case) for seed in seeds]
    for name, case in (("narration off", quiet_case), ("narration told true", told_case),
                       ("teaching commands", commands_case), ("g", generate_case)):
        runs += [(f"{name}, seed {seed}", case) for seed in seeds]
    runs.append(("the oldest change forgotten", oldest_case))
    jobs = [(case, int(name.rsplit(" ", 1)[1]) if "seed" in name else 0) for name, case in runs]
    with concurrent.futures.ThreadPoolExecutor() as pool:  # each case runs shells of its own
        results = list(pool.map(lambda job: job[0](options.binary, job[1]), jobs))
    return random_test.report([(name, problems) for (name, _), problems in zip(runs, results)])


if __name__ == "__main__":
    sys.exit(main())
