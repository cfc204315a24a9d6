#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Random command scripts through the real binary, checked against a model.

Usage: random_test.py [--seeds 1,2,3 | --first N --count K] [--lines L]
                      [--wrap "CMD ARGS"] [--keep DIR] BINARY

make test runs the fixed seeds of DEFAULT_SEEDS and the tall drawings of
tall_scripts(). A longer run is one command:
    python3 tests/robust/random_test.py --first 1000 --count 5000 build/bst-tester
and a failing seed is replayed alone with --seeds N (--keep DIR writes each
script there as seed-N.in, to pipe into the shell by hand).

Each seed gives a script of L lines: every command, with valid values (signs,
leading zeros, a leading carriage return, the extreme ints), invalid ones
(letters, a second sign, numbers beyond int), wrong argument counts, unknown
words, blanks and tabs anywhere, CRLF line ends, NUL bytes, lines longer than
one read of 1023 characters, empty lines, sometimes "q" with lines after it
or a last line without its newline; odd seeds run with echo on.

What is checked, turn by turn, against tests/shell_model.py:
  * every answer byte for byte (the values as a sorted set: "I" lists them,
    "s" counts them, "f" agrees with them; the messages and usage lines);
  * "P" and "I" together describe a search tree: the pre-order rebuilds one
    tree whose in-order is "I"; until the tree next changes, "O" must be that
    tree's post-order, "h" its height in edges and "p" its drawing;
  * the shape itself is the one this program's rules give (leaf insertion,
    delete by in-order successor, prune keeping relative places);
  * exit status 0, nothing on standard error.
"""
import argparse
import pathlib
import random
import shlex
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import shell_model as model  # noqa: E402

DEFAULT_SEEDS = range(1, 41)
EXTREMES = [model.INT_MIN, model.INT_MIN + 1, -1000000000, -1, 0, 1, 999999999, model.INT_MAX - 1, model.INT_MAX]
INVALID = [b"x", b"5x", b"1.5", b"1e3", b"0x10", b"--5", b"+-5", b"-+5", b"-", b"+", b"5-", b"2147483648",
           b"-2147483649", b"99999999999999999999", b"\xff", b"5\r", b"\r", b"\v", b"a5", b"\x7f1"]
UNKNOWN = [b"i", b"o", b"Q", b"+5", b"x", b"pp", b"help", b"-5", b"II", b"S", b"\x01", b"\xe9", b"\r"]


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.span = self.rng.choice([20, 60, 400])  # values from -span to span, and the extremes

    def value(self):
        if self.rng.random() < 0.05:
            return self.rng.choice(EXTREMES)
        return self.rng.randint(-self.span, self.span)

    def value_token(self, value=None):
        value = self.value() if value is None else value
        form = self.rng.random()
        if form < 0.85:
            return b"%d" % value
        if form < 0.90 and value >= 0:
            return b"+%d" % value
        if form < 0.95:
            sign, digits = (b"-", b"%d" % -value) if value < 0 else (b"", b"%d" % value)
            return sign + b"0" * self.rng.randint(1, 3) + digits
        return self.rng.choice([b"\r", b"\v", b"\f"]) + b"%d" % value

    def arg(self):
        """A value token, now and then an invalid one."""
        return self.rng.choice(INVALID) if self.rng.random() < 0.06 else self.value_token()

    def sep(self):
        return self.rng.choice([b" ", b" ", b" ", b"  ", b"\t", b" \t "])

    def words(self, words):
        line = self.sep().join(words)
        if self.rng.random() < 0.1:
            line = self.sep() + line
        if self.rng.random() < 0.1:
            line += self.sep()
        return line

    def command(self):
        rng = self.rng
        kind = rng.choices(["insert", "run", "delete", "find", "prune", "report", "burst", "count", "unknown",
                            "help", "blank", "long"],
                           [14, 2, 6, 5, 2, 8, 4, 4, 3, 1, 2, 2])[0]
        if kind == "insert":
            return [[b"+", *[self.arg() for _ in range(rng.randint(1, 8))]]]
        if kind == "run":  # a sorted run, which makes a long path
            start, step = self.value(), rng.choice([1, -1, 3, -3])
            return [[b"+", *[self.value_token(start + i * step) for i in range(rng.randint(5, 25))]]]
        if kind == "delete":
            return [[b"-", self.arg()]]
        if kind == "find":
            return [[b"f", self.arg()]]
        if kind == "prune":
            lo = self.value() - self.span // 2
            hi = lo + rng.randint(-5, 3 * self.span)
            return [[b"r", self.value_token(lo) if rng.random() < 0.95 else rng.choice(INVALID),
                     self.value_token(hi) if rng.random() < 0.95 else rng.choice(INVALID)]]
        if kind == "report":
            return [[rng.choice([b"p", b"s", b"h", b"I", b"P", b"O"])]]
        if kind == "burst":  # the shape is known from "P" for the lines after it
            return [[b"P"], *[[code] for code in rng.sample([b"O", b"h", b"p", b"I", b"s"], rng.randint(1, 5))]]
        if kind == "count":  # every command with a wrong number of arguments
            code = rng.choice([b"+", b"-", b"f", b"r", b"p", b"s", b"h", b"I", b"P", b"O"])
            wanted = {b"+": [0], b"-": [0, 2, 3], b"f": [0, 2, 3], b"r": [0, 1, 3, 4]}.get(code, [1, 2])
            return [[code, *[self.arg() for _ in range(rng.choice(wanted))]]]
        if kind == "unknown":
            return [[rng.choice(UNKNOWN), *[self.arg() for _ in range(rng.randint(0, 2))]]]
        if kind == "help":
            return [[b"?", *[self.arg() for _ in range(rng.randint(0, 2))]]]
        if kind == "blank":
            return [[]]
        return [None]  # a long line, made by line()

    def long_line(self):
        rng = self.rng
        shape = rng.random()
        if shape < 0.5:  # a "+" line cut by the read, maybe inside a value
            line = b"+"
            target = rng.randint(1030, 2600)
            while len(line) < target:
                line += self.sep() + self.value_token()
            return line
        if shape < 0.7:  # one long word
            return bytes(rng.choice(b"abcdefghij0123456789") for _ in range(rng.randint(1024, 2100)))
        # A command padded with blanks to just below, at or just above one read.
        line = self.words([b"+", self.value_token()])
        return line + b" " * (rng.choice([1021, 1022, 1023, 1024]) - len(line))

    def line(self, words):
        rng = self.rng
        body = self.long_line() if words is None else self.words(words)
        if rng.random() < 0.03:  # a NUL byte: the rest of the line is dropped
            cut = rng.randint(0, len(body))
            body = body[:cut] + b"\0" + body[cut:]
        return body + (b"\r\n" if rng.random() < 0.06 else b"\n")

    def script(self, lines):
        out = []
        while len(out) < lines:
            out.extend(self.line(words) for words in self.command())
        out = out[:lines]
        ending = self.rng.random()
        if ending < 0.2:  # "q", and lines after it that are never read
            at = self.rng.randint(len(out) // 2, len(out))
            out.insert(at, self.line([b"q", *[self.arg() for _ in range(self.rng.randint(0, 2))]]))
        elif ending < 0.35:  # no newline after the last line
            out.append(self.words([self.rng.choice([b"I", b"s", b"P"])]))
        return b"".join(out)


# ---- Checking ----------------------------------------------------------------


class Mismatch(Exception):
    pass


def parse_traversal(body: bytes, title: bytes):
    if not body.startswith(title) or not body.endswith(b"\n"):
        raise Mismatch(f"not a traversal line with the title {title!r}: {body!r}")
    values = body[len(title):-1]
    if values and not values.endswith(b" "):
        raise Mismatch(f"the last value is not followed by a blank: {body!r}")
    try:
        return [int(v) for v in values.split(b" ")[:-1]]
    except ValueError:
        raise Mismatch(f"not a list of values: {body!r}") from None


def drawn_values(drawing: bytes):
    numbers = drawing.replace(b"/", b" ").replace(b"\\", b" ").split()
    try:
        return sorted(int(n) for n in numbers)
    except ValueError:
        raise Mismatch(f"the drawing holds more than labels and edges: {drawing[:400]!r}") from None


def first_difference(got: bytes, want: bytes) -> str:
    """The first line where two answers differ, with its number."""
    got_lines, want_lines = got.split(b"\n"), want.split(b"\n")
    for number, (a, b) in enumerate(zip(got_lines, want_lines)):
        if a != b:
            return f"line {number}: got {a[:300]!r}, expected {b[:300]!r}"
    return f"got {len(got_lines)} lines, expected {len(want_lines)}"


class Checker:
    """Walks the shell's actual output turn by turn."""

    def __init__(self, output: bytes, echo: bool):
        self.output = output
        self.pos = 0
        self.echo = echo
        self.shape = None  # the tree as the last "P" described it, while unchanged

    def take(self, want: bytes, what: str):
        got = self.output[self.pos:self.pos + len(want)]
        if got != want:
            raise Mismatch(f"{what}: expected {want[:400]!r}, got {self.output[self.pos:self.pos + 400]!r}")
        self.pos += len(want)

    def take_line(self, what: str) -> bytes:
        end = self.output.find(b"\n", self.pos)
        if end < 0:
            raise Mismatch(f"{what}: no line, got {self.output[self.pos:self.pos + 200]!r}")
        body, self.pos = self.output[self.pos:end + 1], end + 1
        return body

    def take_drawing(self) -> bytes:
        """Rows up to the next prompt: a row never begins with "> "."""
        end = self.pos
        while end < len(self.output) and not self.output.startswith(model.PROMPT, end):
            newline = self.output.find(b"\n", end)
            end = len(self.output) if newline < 0 else newline + 1
        body, self.pos = self.output[self.pos:end], end
        return body

    def turn(self, shell: model.Shell, line: bytes):
        words = model.split_words(line)
        code = words[0] if len(words) == 1 else None
        before = len(shell.held)
        want = shell.answer(line)
        if code not in (b"P", b"O", b"h", b"p", b"I"):
            self.take(want, "answer")
            # A tree keeps its shape while it keeps its values, and "+" can
            # only add values, "-" and "r" only remove them.
            if len(shell.held) != before:
                self.shape = None
            return
        if self.echo:
            self.take(line, "echo")
            want = want[len(line):]
        values = shell.values()
        if code == b"p":
            body = self.take_drawing()
            # Past 1000 rows items may run into each other: no count there.
            if not body.endswith(model.WARNING) and drawn_values(body) != values:
                raise Mismatch(f"the drawing does not show each value once: {body[:400]!r}")
        else:
            body = self.take_line(code.decode())
        if code in model.TITLES:
            listed = parse_traversal(body, model.TITLES[code])
            if code == b"I" and listed != values:
                raise Mismatch(f"in-order {listed}, the values held are {values}")
            if code == b"P":
                rebuilt = model.from_pre_order(listed)
                if sorted(listed) != values or rebuilt is False:
                    raise Mismatch(f"pre-order {listed} is no search tree of the values {values}")
                self.shape = rebuilt
            if code == b"O" and self.shape is not None and listed != model.post_order(self.shape):
                raise Mismatch(f"post-order {listed} is not that of the tree the pre-order described")
        if code == b"h" and self.shape is not None:
            if body != b"The height of the BST is %d\n" % model.height(self.shape):
                raise Mismatch(f"{body!r} is not the height of the tree the pre-order described")
        if code == b"p" and self.shape is not None and body != model.draw(self.shape):
            raise Mismatch("the drawing is not that of the tree the pre-order described:\n"
                           + first_difference(body, model.draw(self.shape)))
        if body != want:
            raise Mismatch(f"{code.decode()}: not the answer of the shape this program's rules give:\n"
                           + first_difference(body, want))

    def run(self, script: bytes):
        shell = model.Shell(self.echo)
        self.take(model.BANNER, "banner")
        for line in model.command_lines(script):
            self.take(model.PROMPT, "prompt")
            try:
                self.turn(shell, line)
            except Mismatch as mismatch:
                raise Mismatch(f"line {line[:200]!r}: {mismatch}") from None
            if shell.done:
                break
        else:
            self.take(model.PROMPT, "the prompt at the end of input")
        if self.pos != len(self.output):
            raise Mismatch(f"output goes on after the end: {self.output[self.pos:self.pos + 200]!r}")


def tall_scripts():
    """Fixed scripts for drawings taller than the profiles' 1000 rows, where a
    child's subtree has an edge that runs from row 999 into row 1000: to the
    right in the left subtree of the root, then the mirror image."""
    cases = []
    for name, sign in (("tall left subtree", 1), ("tall right subtree", -1)):
        head = [sign * v for v in (100000, 200000, 0, -10, 10, 5)]
        chain = [sign * v for v in range(11, 800)]  # a path from the root's child's child
        script = b"+ " + b" ".join(b"%d" % v for v in head + chain[:40]) + b"\n"
        script += b"".join(b"+ %d\n" % v for v in chain[40:]) + b"P\np\nh\n"
        cases.append((name, script))
    return cases


def check_script(command, script, echo, args):
    done = subprocess.run([*command, *args], input=script, capture_output=True, timeout=300)
    problems = []
    try:
        Checker(done.stdout, echo).run(script)
    except Mismatch as mismatch:
        problems.append(str(mismatch))
    if done.returncode != 0:
        problems.append(f"exit status {done.returncode}")
    if done.stderr:
        problems.append(f"standard error: {done.stderr[:2000]!r}")
    return problems


def run_seed(command, seed, lines, keep):
    generator = Generator(seed)
    script = generator.script(lines)
    echo = seed % 2 == 1
    args = [b"-e"] if echo else []
    if generator.rng.random() < 0.2:
        args.insert(0, generator.rng.choice([b"-x", b"-he", b"--e", b"e"]))  # ignored
    if keep:
        (keep / f"seed-{seed}.in").write_bytes(script)
        (keep / f"seed-{seed}.args").write_bytes(b"".join(a + b"\n" for a in args))
    return check_script(command, script, echo, args)


def report(results):
    """Prints the verdict of each (name, problems) of results, the problems
    of a failed one indented under it, then the count; returns the exit
    status."""
    failed = 0
    for name, problems in results:
        if problems:
            failed += 1
            print(f"FAIL {name}")
            for problem in problems:
                print("    " + problem.replace("\n", "\n    "))
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--seeds", help="comma-separated seeds")
    parser.add_argument("--first", type=int, default=1)
    parser.add_argument("--count", type=int)
    parser.add_argument("--lines", type=int, default=300)
    parser.add_argument("--wrap", default="")
    parser.add_argument("--keep", type=pathlib.Path)
    parser.add_argument("binary")
    options = parser.parse_args()
    if options.seeds:
        seeds = [int(s) for s in options.seeds.split(",")]
    elif options.count:
        seeds = range(options.first, options.first + options.count)
    else:
        seeds = DEFAULT_SEEDS
    if options.keep:
        options.keep.mkdir(parents=True, exist_ok=True)
    command = [*shlex.split(options.wrap), options.binary]
    runs = [(f"seed {seed}", lambda seed=seed: run_seed(command, seed, options.lines, options.keep))
            for seed in seeds]
    if not options.seeds:
        runs += [(name, lambda script=script: check_script(command, script, False, []))
                 for name, script in tall_scripts()]
    return report([(name, run()) for name, run in runs])


if __name__ == "__main__":
    sys.exit(main())
