#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Running out of memory, for real, in a child process.

Usage: oom_test.py BINARY FAILMALLOC_SO [--no-memory-limit]

Two ways of taking memory away:
  * the preloaded shim FAILMALLOC_SO (failmalloc.cpp) fails the Nth
    allocation of one kind, the C library's malloc family or operator new,
    counted from start-up, and every later one of that kind. For each script
    and kind, N runs from 1 until the run completes: every allocation the
    script makes is the first to fail once. Each script runs twice, plain
    and with "-e", whose echo of each line read shows how far the shell got.
    Once more with allocations failing at exit too, and both streams into
    one pipe, as with 2>&1: the message comes once, after every answer. And
    at a pseudo-terminal, through the line editor, every allocation from
    the first key on failing in turn (both kinds, at exit too);
  * a real limit on the child's data segment (RLIMIT_DATA) while a script
    inserts values until the heap is full.

Every run must show one of three behaviours, judged by the model alone:
  * complete: the model's output, nothing on standard error, status 0;
  * out of memory: exactly "error: out of memory\\n" on standard error and
    status 1. Standard output holds the answers of the lines before the
    failing one, its prompt, and what the failing line printed before its
    allocation failed: a "+" prints "Inserted V" only once V is in the tree,
    so its first K lines, where value K + 1 is new to the tree (a value
    already held takes no memory); "I", "P" and "O" their title and fewer
    values than the tree holds; "p" any beginning of the drawing short of
    all of it; "s" and "h" nothing. No other line takes memory beyond its
    words, nor does any command on the empty tree;
  * the tokenizer's assertion: killed by SIGABRT, one report line on
    standard error naming "tokens != NULL" or "token != NULL" and the
    function tokenize, and standard output holding every line answered
    before the failing one, then its prompt (and with "-e" its echo): a line
    that was never split into words ran no command.
"""
import collections
import concurrent.futures
import itertools
import os
import pathlib
import pty
import random
import re
import resource
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import shell_model as model  # noqa: E402

OOM = b"error: out of memory\n"
ASSERTION = re.compile(rb"[^\n]*\btokenize\b[^\n]*Assertion [`'\"]?tokens? != NULL[`'\"]? failed\.?\n")
SWEEP_LIMIT = 20_000  # allocations of one kind; a script here makes far fewer
REPORTED_PER_SWEEP = 5

# A deeper tree for the walks and the drawing: a left spine of 20 nodes,
# each with a right leaf.
CATERPILLAR = b"+ " + b" ".join(b"%d %d" % (v, v + 5) for v in range(200, 0, -10)) + b"\n"
SCRIPTS = [
    # Every command, a value given twice, and lines that take no memory
    # beyond their words.
    ("every command", b"+ 5 3 8 5 1 4\np\nI\nP\nO\ns\nh\nf 3\n- 3\nr 2 8\n?\nx 1\n\n+\np 1\n+ 9 7 5 6\np\nI\n"),
    ("deep walks", CATERPILLAR + b"I\nP\nO\ns\nh\np\n- 100\nr 20 150\nP\np\n"),
]

failures = []


class Wrong(Exception):
    pass


def fresh_values(shell, line):
    """For each value of a "+" line, whether the tree lacks it when its turn
    comes: not held before the line, nor earlier on it."""
    seen, fresh = set(), []
    for word in model.split_words(line)[1:]:
        value = model.parse_value(word)
        fresh.append(value not in shell.held and value not in seen)
        seen.add(value)
    return fresh


def stopping_point(script, echo, stdout):
    """Follows the model along standard output to the first line whose answer
    it does not hold in full, followed by more: returns that line, the number
    of values held before it, what it printed, its full answer, and for a "+"
    which of its values were new."""
    if not stdout.startswith(model.BANNER):
        raise Wrong(f"standard output does not begin with the banner: {stdout[:100]!r}")
    shell, pos = model.Shell(echo), len(model.BANNER)
    for line in model.command_lines(script):
        if not stdout.startswith(model.PROMPT, pos):
            raise Wrong(f"no prompt before line {line[:60]!r}: {stdout[pos:pos + 100]!r}")
        pos += len(model.PROMPT)
        size = len(shell.held)
        fresh = fresh_values(shell, line) if model.split_words(line)[:1] == [b"+"] else []
        full = shell.answer(line)
        if not stdout.startswith(full, pos) or len(stdout) == pos + len(full):
            return line, size, stdout[pos:], full, fresh
        pos += len(full)
    raise Wrong("standard output holds the whole run")


def printed_before_failure(line, echo, size, tail, full, fresh):
    """True when tail is what the line may have printed before one of its own
    allocations failed (see the module's comment)."""
    echoed = line if echo else b""
    if not tail.startswith(echoed):
        return False
    tail, full = tail[len(echoed):], full[len(echoed):]
    words = model.split_words(line)
    code = words[0] if words else None
    if code == b"+" and full.startswith(b"Inserted "):
        done = tail.count(b"\n")
        return done < len(fresh) and fresh[done] and tail == b"".join(full.splitlines(keepends=True)[:done])
    if len(words) != 1 or size == 0:
        return False
    if code in model.TITLES:
        title = model.TITLES[code]
        items = [value + b" " for value in full[len(title):-1].split(b" ")[:-1]]
        return any(tail == title + b"".join(items[:k]) for k in range(size))
    if code == b"p":
        return full.startswith(tail) and tail != full
    return code in (b"s", b"h") and tail == b""


def judge(script, echo, done):
    """The behaviour the run showed: "complete", "out of memory" or
    "tokenizer"; raises Wrong for anything else."""
    status, stdout, stderr = done.returncode, done.stdout, done.stderr
    if status == 0:
        if stdout != model.expected_output(script, echo) or stderr:
            raise Wrong(f"status 0, but not the run the model gives; standard error {stderr[:200]!r}")
        return "complete"
    if status == 1 and stderr == OOM:
        line, size, tail, full, fresh = stopping_point(script, echo, stdout)
        if not printed_before_failure(line, echo, size, tail, full, fresh):
            raise Wrong(f"out of memory in line {line[:60]!r}, after it printed {tail[:200]!r} of {full[:200]!r}")
        return "out of memory"
    if status == -signal.SIGABRT and ASSERTION.fullmatch(stderr):
        line, _, tail, full, _ = stopping_point(script, echo, stdout)
        if tail != (line if echo else b""):
            raise Wrong(f"the tokenizer's abort, but standard output stops {tail[-100:]!r} into line {line[:60]!r}"
                        f" (whose answer is {full[:100]!r}), not at its prompt" + " and echo" * echo
                        + ": output held back at the abort?")
        return "tokenizer"
    raise Wrong(f"status {status}, standard error {stderr[:300]!r}")


# Without memory at all, the C library reports a failed assertion with this
# line instead of its usual report.
BARE_ASSERTION = b"Unexpected error.\n"


def judge_merged(script, echo, done):
    """judge() of a run whose standard error went into its standard output:
    the out-of-memory message must be there once, as the last line, and so
    must the tokenizer's report."""
    merged = done.stdout

    def judged(status, stdout, stderr):
        return judge(script, echo, subprocess.CompletedProcess(done.args, status, stdout, stderr))

    if done.returncode == 1:
        if merged.count(OOM) != 1 or not merged.endswith(OOM):
            raise Wrong(f"status 1, but the message is not there once, last: {merged[-200:]!r}")
        return judged(1, merged[:-len(OOM)], OOM)
    if done.returncode == -signal.SIGABRT:
        report = ASSERTION.search(merged)
        if report and report.end() == len(merged):
            # The report shares its line with the prompt before it, which
            # is output (a C library that formats the report without the
            # heap, as glibc 2.41 does, writes it whole here).
            start = report.start()
            while merged.startswith(model.PROMPT, start):
                start += len(model.PROMPT)
            return judged(done.returncode, merged[:start], merged[start:])
        if merged.endswith(BARE_ASSERTION):
            # The bare line names no assertion; the stand-in lets judge()
            # check standard output as it does with the full report.
            return judged(done.returncode, merged[:-len(BARE_ASSERTION)], b"tokenize: Assertion `tokens != NULL' failed.\n")
        raise Wrong(f"aborted without the tokenizer's report as the last line: {merged[-200:]!r}")
    return judged(done.returncode, merged, b"")


def run_with_shim(binary, shim, script, echo, kind, nth, at_exit=False):
    env = {"LD_PRELOAD": shim, "FAILMALLOC_KIND": kind, "FAILMALLOC_NTH": str(nth)}
    if at_exit:
        env["FAILMALLOC_AT_EXIT"] = "1"
        return subprocess.run([binary] + ["-e"] * echo, input=script, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=env, timeout=60)
    return subprocess.run([binary] + ["-e"] * echo, input=script, capture_output=True, env=env, timeout=60)


def sweep(binary, shim, name, script, echo, kind, at_exit=False):
    """Fails allocation N of the kind and every later one, for N = 1, 2, ...
    until the run completes; returns how often each behaviour was seen, and
    the problems found."""
    seen, wrong = collections.Counter(), []
    for nth in itertools.count(1):
        done = run_with_shim(binary, shim, script, echo, kind, nth, at_exit)
        try:
            behaviour = (judge_merged if at_exit else judge)(script, echo, done)
        except Wrong as problem:
            behaviour = "wrong"
            wrong.append(f"{name}, {kind} allocation {nth} failing: {problem}")
        seen[behaviour] += 1
        if behaviour == "complete" or nth >= SWEEP_LIMIT:
            break
    if len(wrong) > REPORTED_PER_SWEEP:
        wrong[REPORTED_PER_SWEEP:] = [f"{name}, {kind}: {len(wrong) - REPORTED_PER_SWEEP} more runs like these"]
    return seen, wrong


def test_allocation_failures(binary, shim):
    # What each kind must show at least once: the malloc family serves the
    # tokenizer and the tree; operator new may serve nothing at all.
    expected = {"c": {"complete", "out of memory", "tokenizer"}, "new": {"complete"}}
    sweeps = [(name + ", echoed" * echo, script, echo, kind, False)
              for name, script in SCRIPTS for echo in (False, True) for kind in expected]
    name, script = SCRIPTS[0]
    sweeps += [(name + ", failing at exit too, 2>&1" + ", echoed" * echo, script, echo, kind, True)
               for echo in (False, True) for kind in expected]
    with concurrent.futures.ThreadPoolExecutor() as pool:  # each sweep is a few hundred short runs
        results = pool.map(lambda job: sweep(binary, shim, *job), sweeps)
        for (name, _, _, kind, _), (seen, wrong) in zip(sweeps, results):
            print(f"{name}, {kind}: " + ", ".join(f"{count} {what}" for what, count in sorted(seen.items())))
            failures.extend(wrong)
            if "complete" not in seen:
                failures.append(f"{name}, {kind}: no complete run after {SWEEP_LIMIT} allocations")
            elif not expected[kind] <= set(seen):
                failures.append(f"{name}, {kind}: never {', '.join(sorted(expected[kind] - set(seen)))}:"
                                " does the shim fail what it counts?")


# A lesson: every teaching command, on a tree that a prune and a delete of
# two children change, with its files written in a folder of the run's own.
TEACH_SCRIPT = (b"+ 50 30 70 20 40 35 45 80 75\n- 30\nu\nU\nr 25 72\nu\nf 45\np\nw t.svg\nw t.dot\nw t.txt\n"
                b"w - svg plain\nsucc 40\npred 40\nmin\nmax\nL\nn\n+ 1 2\nn\na\n- 1\nu\ng random 30 5\n"
                b"g perfect 3\ng zigzag 9\ng sorted 9\nu\nu\nu\nu\nI\nq\n")


def judge_teaching(reference, done, folder):
    """Like judge(), against the complete run of the script."""
    leftovers = [name for name in os.listdir(folder) if name.startswith(".bst-tester")]
    if leftovers:
        raise Wrong(f"left beside the files: {leftovers}")
    status, stdout, stderr = done.returncode, done.stdout, done.stderr
    if status == 0:
        if stdout != reference or stderr:
            raise Wrong(f"status 0, but not the complete run; standard error {stderr[:200]!r}")
        return "complete"
    if not reference.startswith(stdout):
        raise Wrong(f"standard output is not a beginning of the complete run: ...{stdout[-200:]!r}")
    if status == 1 and stderr == OOM:
        return "out of memory"
    if status == -signal.SIGABRT and ASSERTION.fullmatch(stderr):
        return "tokenizer"
    raise Wrong(f"status {status}, standard error {stderr[:300]!r}")


def teaching_sweep(binary, shim, kind):
    seen, wrong = collections.Counter(), []
    with tempfile.TemporaryDirectory() as folder:
        reference = subprocess.run([binary, "--teach"], input=TEACH_SCRIPT, capture_output=True, cwd=folder,
                                   timeout=60).stdout
        files = {name: pathlib.Path(folder, name).read_bytes() for name in ("t.svg", "t.dot", "t.txt")}
        for nth in itertools.count(1):
            for name in files:
                pathlib.Path(folder, name).unlink(missing_ok=True)
            env = {"LD_PRELOAD": shim, "FAILMALLOC_KIND": kind, "FAILMALLOC_NTH": str(nth)}
            done = subprocess.run([binary, "--teach"], input=TEACH_SCRIPT, capture_output=True, cwd=folder,
                                  env=env, timeout=60)
            try:
                behaviour = judge_teaching(reference, done, folder)
                for name, whole in files.items():
                    path = pathlib.Path(folder, name)
                    if path.exists() and path.read_bytes() != whole:
                        raise Wrong(f"{name} is not whole")
            except Wrong as problem:
                behaviour = "wrong"
                wrong.append(f"teaching, {kind} allocation {nth} failing: {problem}")
            seen[behaviour] += 1
            if behaviour == "complete" or nth >= SWEEP_LIMIT:
                break
    return seen, wrong[:REPORTED_PER_SWEEP]


def test_teaching_allocation_failures(binary, shim):
    with concurrent.futures.ThreadPoolExecutor() as pool:
        kinds = ["c", "new"]
        for kind, (seen, wrong) in zip(kinds, pool.map(lambda kind: teaching_sweep(binary, shim, kind), kinds)):
            print(f"teaching, {kind}: " + ", ".join(f"{count} {what}" for what, count in sorted(seen.items())))
            failures.extend(wrong)
            # Operator new may serve nothing at all, as in the sweeps above.
            if "complete" not in seen or (kind == "c" and "out of memory" not in seen):
                failures.append(f"teaching, {kind}: {dict(seen)}: no complete run, or memory never ran out")


# Typed at the terminal, each line after its prompt, then Ctrl-D.
TYPED = [b"+ 5 3 8\r", b"p\r", b"I\r", b"\x04"]
LAST_ANSWER = b"In-order traversal: 3 5 8 \r\n> "


def run_at_terminal(binary, shim, nth, home):
    """The shell at a pseudo-terminal with every allocation from the nth on
    failing, counted from its first read of a key: its status, standard
    error and screen."""
    env = {"LD_PRELOAD": shim, "FAILMALLOC_KIND": "all", "FAILMALLOC_NTH": str(nth), "FAILMALLOC_AT_EXIT": "1",
           "FAILMALLOC_AFTER_INPUT": "1", "TERM": "xterm", "HOME": home, "PATH": os.environ.get("PATH", ""),
           "BST_TESTER_HISTORY": os.path.join(home, f"history{nth}")}
    master, slave = pty.openpty()
    child = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=subprocess.PIPE, env=env, close_fds=True)
    os.close(slave)
    screen, typed, deadline = b"", list(TYPED), time.monotonic() + 20
    try:
        while time.monotonic() < deadline:
            if typed and screen.endswith(b"> "):
                os.write(master, typed.pop(0))
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    data = os.read(master, 4096)
                except OSError:  # the shell has gone, and the terminal with it
                    break
                if not data:
                    break
                screen += data
            elif child.poll() is not None:
                break
        try:
            status = child.wait(timeout=5)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            status = "no end"
        return status, child.stderr.read(), screen
    finally:
        os.close(master)
        child.stderr.close()


def judge_at_terminal(status, stderr, screen):
    if status == 0 and not stderr and LAST_ANSWER in screen:
        return "complete"
    if status == 1 and stderr.count(OOM) == 1 and stderr.endswith(OOM):
        return "out of memory"
    if status == -signal.SIGABRT and (ASSERTION.search(stderr) or stderr.endswith(BARE_ASSERTION)):
        return "tokenizer"
    raise Wrong(f"status {status}, standard error {stderr[-300:]!r}, screen ends {screen[-120:]!r}")


def test_at_a_terminal(binary, shim):
    """Every allocation from the first key on fails in turn, up to the first
    run that completes."""
    seen, wrong = collections.Counter(), []
    with tempfile.TemporaryDirectory() as home, concurrent.futures.ThreadPoolExecutor(8) as pool:
        for first in range(1, SWEEP_LIMIT, 32):
            batch = range(first, first + 32)
            for nth, run in zip(batch, pool.map(lambda n: run_at_terminal(binary, shim, n, home), batch)):
                try:
                    seen[judge_at_terminal(*run)] += 1
                except Wrong as problem:
                    seen["wrong"] += 1
                    wrong.append(f"at a terminal, allocation {nth} failing: {problem}")
            if seen["complete"]:
                break
    print("at a terminal: " + ", ".join(f"{count} {what}" for what, count in sorted(seen.items())))
    failures.extend(wrong[:REPORTED_PER_SWEEP])
    if not seen["complete"] or not seen["out of memory"]:
        failures.append("at a terminal: no complete run, or none that ran out of memory")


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
    try:
        behaviour = judge(script, False, done)
    except Wrong as problem:
        failures.append(f"memory limit: {problem}")
        return
    inserted = done.stdout.count(b"Inserted ")
    print(f"memory limit: {behaviour} after {inserted} values")
    if behaviour == "complete" or inserted == 0:
        failures.append(f"memory limit: {inserted} of {len(values)} values inserted; the limit lost its point")


def main():
    binary, shim = sys.argv[1], sys.argv[2]
    test_allocation_failures(binary, shim)
    test_teaching_allocation_failures(binary, shim)
    test_at_a_terminal(binary, shim)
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
