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
    left, "u" and "U" say so and leave the tree as it is.
"""
import argparse
import concurrent.futures
import pathlib
import random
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
    with concurrent.futures.ThreadPoolExecutor() as pool:  # each case runs shells of its own
        results = list(pool.map(lambda job: job[0][1](options.binary, job[1]), zip(runs, [*seeds, *seeds])))
    return random_test.report([(name, problems) for (name, _), problems in zip(runs, results)])


if __name__ == "__main__":
    sys.exit(main())
