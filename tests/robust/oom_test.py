#!/usr/bin/env python3
"""Running out of memory, for real, in a child process.

Usage: oom_test.py BINARY FAILMALLOC_SO [--no-memory-limit]

Two ways of taking memory away:
  * the preloaded shim FAILMALLOC_SO (failmalloc.cpp) fails a chosen
    allocation and every later one of its kind: a tree node, a layout record of the drawing, the explicit
    stack of a tree walk, the tokenizer's word array or one word's copy;
  * a real limit on the child's data segment (RLIMIT_DATA) while a script
    inserts values until the heap is full.
A failed node, layout record or walk stack must end the run with exactly
"error: out of memory\n" on standard error and status 1, everything printed
before it still delivered; the tokenizer must fail its assertion (named in
the report, with the function tokenize) and abort, in every build type.

Each script begins with a marker: a word of ARM_SIZE - 1 characters on a line
of its own, whose copy is the allocation from which the shim starts counting,
so that the allocations of start-up and of the lines before are never hit.
"""
import ctypes
import random
import re
import resource
import signal
import struct
import subprocess
import sys

import shell_model as model

ARM_SIZE = 1000
MARKER = b"x" * (ARM_SIZE - 1) + b"\n"
OOM = b"error: out of memory\n"


class TreeNode(ctypes.Structure):
    """The tree node's layout: value, left, right."""
    _fields_ = [("value", ctypes.c_int), ("left", ctypes.c_void_p), ("right", ctypes.c_void_p)]


class LayoutRecord(ctypes.Structure):
    """The drawing's layout record: two links, four ints, a 12-byte label."""
    _fields_ = [("left", ctypes.c_void_p), ("right", ctypes.c_void_p), ("edge_length", ctypes.c_int),
                ("height", ctypes.c_int), ("lablen", ctypes.c_int), ("parent_dir", ctypes.c_int),
                ("label", ctypes.c_char * 12)]


NODE_SIZE = ctypes.sizeof(TreeNode)
RECORD_SIZE = ctypes.sizeof(LayoutRecord)

failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")
    return condition


def run_with_shim(binary, shim, script, **settings):
    env = {"LD_PRELOAD": shim, "FAILMALLOC_ARM_SIZE": str(ARM_SIZE)}
    env.update({"FAILMALLOC_" + key.upper(): str(value) for key, value in settings.items()})
    return subprocess.run([binary], input=script, capture_output=True, env=env, timeout=60)


def output_until_marker(before: bytes) -> bytes:
    """What the shell has printed once it has run the lines before the marker
    and the marker itself, up to the prompt of the line after it."""
    return model.expected_output(before + MARKER)[:-len(model.PROMPT)] + model.PROMPT


def out_of_memory_cases():
    """(name, lines before the marker, line after it, shim settings, what
    standard output holds after the marker's prompt: exactly these bytes, or
    None for any beginning of the line's full answer short of all of it)."""
    # A left spine of 20 nodes, each with a right leaf: every walk's stack
    # grows with the depth.
    caterpillar = b"+ " + b" ".join(b"%d %d" % (v, v + 5) for v in range(200, 0, -10)) + b"\n"
    zigzag = b"+ 50 10 40 20 30 25 27 26\n"
    small = b"+ 5 3 8 1 4\n"
    return [
        # A node: the first one of an empty tree, then one in the middle of a
        # "+" whose earlier values are already in and reported.
        ("first node", b"", b"+ 4 2 6\n", dict(kind="c", size=NODE_SIZE, nth=1), b""),
        ("third node", b"", b"+ 4 2 6 1\n", dict(kind="c", size=NODE_SIZE, nth=3), b"Inserted 4\nInserted 2\n"),
        ("node of a later line", small, b"+ 9 7 6\n", dict(kind="c", size=NODE_SIZE, nth=2), b"Inserted 9\n"),
        # The drawing's layout records: the first (the root's) and the last.
        ("first layout record", small, b"p\n", dict(kind="c", size=RECORD_SIZE, nth=1), b""),
        ("last layout record", zigzag, b"p\n", dict(kind="c", size=RECORD_SIZE, nth=8), b""),
        # The explicit stacks of the walks: the first allocation, and one
        # while the stack grows along the spine. A walk may have printed some
        # values by then, but only what its full answer begins with.
        *[(f"stack of {code.decode()} (allocation {nth})", caterpillar, code + b"\n", dict(kind="new", nth=nth), None)
          for code in (b"I", b"P", b"O", b"s", b"h", b"p") for nth in (1, 4)],
    ]


def test_out_of_memory(binary, shim):
    for name, before, line, settings, want in out_of_memory_cases():
        script = before + MARKER + line + b"s\n"
        done = run_with_shim(binary, shim, script, **settings)
        if not check(name, done.returncode != 0, "the run ended normally: the allocation chosen was never "
                     "made (has the size of a node or of a layout record changed?)"):
            continue
        head = output_until_marker(before)
        if not check(name, done.stdout.startswith(head), f"status {done.returncode}, standard error "
                     f"{done.stderr[:200]!r}, output short of the line's prompt: {done.stdout[-200:]!r}"):
            continue
        tail = done.stdout[len(head):]
        if want is not None:
            check(name, tail == want, f"after the prompt: {tail!r}, expected {want!r}")
        else:
            shell = model.Shell()
            for earlier in model.command_lines(before + MARKER):
                shell.answer(earlier)
            full = shell.answer(line)
            check(name, full.startswith(tail) and tail != full,
                  f"after the prompt: {tail!r}, not a beginning of {full!r}")
        check(name, done.stderr == OOM, f"standard error {done.stderr!r}, expected {OOM!r}")
        check(name, done.returncode == 1, f"exit status {done.returncode}, expected 1")


def test_tokenizer(binary, shim):
    # The line "+ 5 3 1" after the marker: its word array (five pointers) is
    # the first allocation counted, the copy of "+" the first of two bytes,
    # that of "3" the third. Only allocations of the chosen size fail, so the
    # assertion report itself can still be formatted.
    array_size = 5 * struct.calcsize("P")
    for size, nth, expression in ((array_size, 1, "tokens != NULL"), (2, 1, "token != NULL"),
                                  (2, 3, "token != NULL")):
        name = f"tokenizer allocation {nth} of {size} bytes"
        done = run_with_shim(binary, shim, MARKER + b"+ 5 3 1\ns\n", kind="c", size=size, nth=nth)
        report = done.stderr.decode("latin-1")
        check(name, re.search(r"tokenize.*Assertion [`'\"]?" + re.escape(expression) + r"[`'\"]? failed",
                              report) is not None, f"no assertion report naming {expression} and tokenize: {report!r}")
        check(name, done.returncode == -signal.SIGABRT, f"exit status {done.returncode}, expected SIGABRT")
        full = model.expected_output(MARKER + b"+ 5 3 1\ns\n")
        check(name, full.startswith(done.stdout) and b"Inserted" not in done.stdout,
              f"standard output {done.stdout!r} is no beginning of the run before the line")


def test_shim_alone(binary, shim):
    """With the shim loaded but no failure due, the run is the ordinary one:
    the failures above come from the injected allocation alone."""
    script = b"+ 5 3 8 1 4\n" + MARKER + b"+ 4 2 6 1\np\nI\nP\nO\ns\nh\n"
    done = run_with_shim(binary, shim, script, nth=1_000_000)
    check("shim without failure", done.stdout == model.expected_output(script) and done.returncode == 0
          and done.stderr == b"", f"status {done.returncode}, stderr {done.stderr!r}")


def test_memory_limit(binary):
    """A real limit: 4 MiB of data segment, and a script that inserts a
    quarter of a million distinct values in random order, 80 to a line (so
    that no line is longer than one read)."""
    limit = 4 << 20
    values = random.Random(4).sample(range(model.INT_MIN, model.INT_MAX), 250_000)
    script = b"".join(b"+ " + b" ".join(b"%d" % v for v in values[i:i + 80]) + b"\n"
                      for i in range(0, len(values), 80))

    def limit_data():
        resource.setrlimit(resource.RLIMIT_DATA, (limit, limit))

    done = subprocess.run([binary], input=script, capture_output=True, preexec_fn=limit_data, timeout=120)
    name = "memory limit"
    inserted = done.stdout.count(b"Inserted ")
    if done.returncode == -signal.SIGABRT:
        # The heap ran out in the tokenizer rather than in a node: its path.
        check(name, b"tokenize" in done.stderr and b"Assertion" in done.stderr,
              f"abort without the tokenizer's report: {done.stderr!r}")
        return
    check(name, done.returncode == 1, f"exit status {done.returncode}, expected 1 (or the tokenizer's abort)")
    check(name, done.stderr == OOM, f"standard error {done.stderr!r}")
    check(name, 0 < inserted < len(values), f"{inserted} of {len(values)} values were reported inserted")
    # Everything reported before the failure is delivered, in order: the
    # whole lines, then the prompt of the failing one and its values so far.
    shell, want, remaining = model.Shell(), model.BANNER, inserted
    for line in model.command_lines(script):
        want += model.PROMPT
        words = model.split_words(line)[1:]
        if len(words) > remaining:
            want += b"".join(b"Inserted %s\n" % word for word in words[:remaining])
            break
        want += shell.answer(line)
        remaining -= len(words)
    check(name, done.stdout == want, "standard output is not the run up to the last value reported")


def main():
    binary, shim = sys.argv[1], sys.argv[2]
    test_shim_alone(binary, shim)
    test_out_of_memory(binary, shim)
    test_tokenizer(binary, shim)
    if "--no-memory-limit" in sys.argv[3:]:
        # A build with coverage counters writes them out at exit, and that
        # writer itself crashes when the heap is full.
        print("memory limit: skipped in this build")
    else:
        test_memory_limit(binary)
    for failure in failures:
        print("FAIL " + failure)
    print("all out-of-memory checks passed" if not failures else f"{len(failures)} checks failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
