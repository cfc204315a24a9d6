#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The pager on a pseudo-terminal: at a window of given size, "p" of a tree
that does not fit (too wide, or too tall to leave a line for the prompt)
either goes to a stand-in pager, which records what it got, or is drawn on
the screen; a drawing that fits is never paged. Ctrl-C while the shell
writes into the pager is the pager's. A 10000-value chain streams into the
pager with the shell's memory staying small.

Usage: pager_test.py BINARY
"""
import hashlib
import os
import stat
import subprocess
import sys
import termios
import time

from pty_driver import (BANNER, CTRL_C, ENTER, WAIT, WIDE_TREE, Terminal, arguments, check, clean_env, finish,
                        piped_drawing, piped_output, run_cases)

# A stand-in pager run without a shell (plain words): it records what it
# reads and the LESS it was given, then exits with the status given, as a
# pager that showed the drawing and then failed would.
RECORDER = """#!/bin/sh
cat > "$1"
printf %s "${LESS-unset}" > "$1.less"
exit "$2"
"""

# A stand-in pager that keeps only the digest and size of what it reads.
DIGESTER = """import hashlib, sys
digest, size = hashlib.sha256(), 0
while piece := sys.stdin.buffer.read(1 << 16):
    digest.update(piece)
    size += len(piece)
with open(sys.argv[1], "w") as out:
    out.write(f"{digest.hexdigest()} {size}")
"""


def write_script(home, name, text):
    path = os.path.join(home, name)
    with open(path, "w") as script:
        script.write(text)
    os.chmod(path, stat.S_IRWXU)
    return path


def pager_env(home, setting, recording):
    """The environment for a case's pager setting; the stand-in pagers write
    what they got to recording."""
    extra = {"BST_TESTER_HISTORY": "", "LESS": None}
    through_shell = f"cat > {recording}"
    if setting == "BST_TESTER_PAGER":
        extra.update(BST_TESTER_PAGER=through_shell, PAGER="false")
    elif setting == "PAGER":
        extra.update(PAGER=through_shell)
    elif setting == "PAGER, BST_TESTER_PAGER empty":
        extra.update(PAGER=through_shell, BST_TESTER_PAGER="")
    elif setting == "TERM=dumb":
        extra.update(BST_TESTER_PAGER=through_shell, TERM="dumb")
    elif setting == "TERM unset":
        extra.update(BST_TESTER_PAGER=through_shell, TERM=None)
    elif setting == "a pager that exits 127":
        extra.update(BST_TESTER_PAGER=f"{write_script(home, 'recorder', RECORDER)} {recording} 127")
    elif setting == "LESS set":
        extra.update(BST_TESTER_PAGER=f"{write_script(home, 'recorder', RECORDER)} {recording} 0", LESS="-R")
    elif setting == "no such pager":
        extra.update(BST_TESTER_PAGER=os.path.join(home, "no-such-pager"))
    elif setting == "no such pager, through the shell":
        extra.update(BST_TESTER_PAGER=f"'{os.path.join(home, 'no-such-pager')}' -x")
    else:
        raise ValueError(setting)
    env = clean_env(home, **extra)
    return {key: value for key, value in env.items() if value is not None}


def wide_drawing(binary, home, setting, columns, rows, paged, drawing):
    """The shell with the pager settings named by setting and a window of
    columns x rows (0 columns: no window size); paged: whether the wide
    drawing must go through the recording pager."""
    recording = os.path.join(home, "paged.txt")
    what = f"{setting}, {columns}x{rows}"
    term = Terminal(binary, pager_env(home, setting, recording), True, columns=columns)
    try:
        termios.tcsetwinsize(term.master, (rows, columns))
        term.expect(BANNER + "> ", "at start")
        term.run("+ 5 3 8", "Inserted 5\nInserted 3\nInserted 8\n")
        term.run("p", "  5\n / \\\n3   8\n", f"{what}: a drawing that fits")
        check(not os.path.exists(recording), f"{what}: a drawing that fits went through the pager")
        term.run("- 5", "Deleted 5\n")
        term.run("- 3", "Deleted 3\n")
        term.run("- 8", "Deleted 8\n")
        term.run(WIDE_TREE, "Inserted 85\n")
        screen = term.run("p", "", f"{what}: the wide drawing")
        if paged:
            check(os.path.exists(recording), f"{what}: the wide drawing did not go through the pager")
            with open(recording) as got:
                check(got.read() == drawing, f"{what}: the pager got something else than the drawing")
            check("50" not in screen, f"{what}: a paged drawing also on the screen: {screen!r}")
            if setting in ("a pager that exits 127", "LESS set"):  # less's options: ours, unless LESS was set
                with open(recording + ".less") as less:
                    given = less.read()
                want = "-R" if setting == "LESS set" else "-SX"
                check(given == want, f"{what}: the pager was given LESS={given!r}, not {want!r}")
        else:
            check(not os.path.exists(recording), f"{what}: drawing went through the pager")
            check(screen.count(drawing) == 1, f"{what}: the drawing is not on the screen once: {screen!r}")
        term.run("s", "The BST contains 15 nodes\n")
        finish(term, what)
    finally:
        term.close()


# A stand-in pager that takes a Ctrl-C as a pager does, without ending: it
# reads one row, says so, and reads the rest only once told to go on.
SLOW_READER = """#!/bin/sh
trap '' INT
IFS= read -r first
: > "$1.started"
while [ ! -e "$1.go" ]; do sleep 0.05; done
{ printf '%s\\n' "$first"; cat; } > "$1"
"""


def interrupt_in_pager(binary, home):
    """Ctrl-C while the shell writes into the pager is the pager's: the
    drawing goes on to its end, the run goes on, and the next command is not
    cut short."""
    recording = os.path.join(home, "paged.txt")
    reader = write_script(home, "slow-reader", SLOW_READER)
    env = clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER=f"{reader} {recording}")
    # A chain of 300 fills 600 rows, more than a pipe holds: the shell waits
    # on the pager when the Ctrl-C comes.
    build = ["+ " + " ".join(str(v) for v in range(1, 151)), "+ " + " ".join(str(v) for v in range(151, 301))]
    want = piped_drawing(binary, "\n".join(build))
    term = Terminal(binary, env, True, columns=80)
    try:
        term.expect(BANNER + "> ", "at start")
        for line in build:
            term.type(line + ENTER)
        term.expect("Inserted 300\n> ", "after the chain")
        term.type("p" + ENTER)
        deadline = time.monotonic() + WAIT
        while not os.path.exists(recording + ".started"):
            check(time.monotonic() < deadline, "the pager did not start")
            time.sleep(0.01)
        term.type(CTRL_C, at_prompt=False)
        time.sleep(0.2)  # for the signal to arrive while the shell waits on the pager
        open(recording + ".go", "w").close()
        screen = term.expect("> ", "after the pager")
        # The terminal echoes the Ctrl-C as ^C; nothing else may be there.
        check(screen.replace("^C", "").strip() == "p", f"the screen shows more than the typed p: {screen!r}")
        with open(recording) as result:
            check(result.read() == want, "the pager did not get the whole drawing")
        term.run("I", "In-order traversal: " + "".join(f"{v} " for v in range(1, 301)) + "\n")
        finish(term, "Ctrl-C in the pager")
    finally:
        term.close()


CHAIN = 10000


def chain_lines():
    """The "+" lines of the chain 1..CHAIN, at most 1023 characters each, and
    the shell's answer to each."""
    lines, answers, words = [], [], []
    for value in range(1, CHAIN + 1):
        if len("+ " + " ".join(words + [str(value)])) > 1023:
            lines.append("+ " + " ".join(words))
            answers.append("".join(f"Inserted {w}\n" for w in words))
            words = []
        words.append(str(value))
    lines.append("+ " + " ".join(words))
    answers.append("".join(f"Inserted {w}\n" for w in words))
    return lines, answers


def piped_digest(binary, build):
    """The digest and size of the drawing that a pipe gets after the lines
    build, read as it comes: it is far too big to hold."""
    script = "".join(line + "\n" for line in build)
    before = piped_output(binary, script).encode()
    shell = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    shell.stdin.write((script + "p\n").encode())
    shell.stdin.close()
    digest, size, skip, held = hashlib.sha256(), 0, len(before), b""
    while piece := shell.stdout.read(1 << 16):
        if skip:
            taken = min(skip, len(piece))
            skip -= taken
            piece = piece[taken:]
        piece = held + piece
        held = piece[-2:]  # the prompt after the drawing, if this is the end
        digest.update(piece[:-2])
        size += len(piece[:-2])
    check(shell.wait(timeout=WAIT) == 0 and held == b"> ", "the piped drawing of the chain did not end well")
    return f"{digest.hexdigest()} {size}"


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise ValueError("no VmHWM")


def streamed_chain(binary, home, want):
    """The chain 1..10000, some 20000 rows and 200 MB (twice the bound on the
    shell's memory, so that holding it could not pass), goes into the pager
    while the shell's peak memory stays far below what holding it takes."""
    recording = os.path.join(home, "digest.txt")
    digester = write_script(home, "digester.py", DIGESTER)
    env = clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER=f"{sys.executable} {digester} {recording}")
    term = Terminal(binary, env, True, columns=80)
    try:
        term.expect(BANNER + "> ", "at start")
        lines, answers = chain_lines()
        for line, answer in zip(lines, answers):
            term.run(line, answer)
        screen = term.run("p", "", "the drawing of the chain")
        check("\\" not in screen, f"the paged chain is also on the screen: {screen[:300]!r}")
        with open(recording) as result:
            got = result.read()
            check(got == want, f"the pager got {got} (digest and size), a pipe gets {want}")
        peak = peak_memory_kib(term.pid)
        check(peak < 100 * 1024, f"the shell's peak memory was {peak} KiB, more than 100 MiB")
        term.run("s", f"The BST contains {CHAIN} nodes\n")
        finish(term, "the chain")
    finally:
        term.close()


binary = arguments(__doc__)
drawing = piped_drawing(binary, WIDE_TREE)
width = max(len(row) for row in drawing.split("\n"))
height = drawing.count("\n")
# The environment's pager settings, the window's columns and rows, and
# whether the drawing goes through the recording pager.
CASES = [
    ("BST_TESTER_PAGER", width - 1, 24, True),
    ("BST_TESTER_PAGER", width, height + 1, False),  # fits exactly, the prompt below it
    ("BST_TESTER_PAGER", width, height, True),  # no line left for the prompt
    ("PAGER", width - 1, 24, True),
    ("PAGER, BST_TESTER_PAGER empty", width - 1, 24, False),
    ("BST_TESTER_PAGER", 0, 24, False),  # no window size
    ("TERM=dumb", width - 1, 24, False),
    ("TERM unset", width - 1, height, False),
    ("a pager that exits 127", width - 1, 24, True),  # and no second copy
    ("LESS set", width - 1, 24, True),
    ("no such pager", width - 1, 24, False),
    ("no such pager, through the shell", width - 1, 24, False),
]
tests = [(f"pager: {setting}, {columns}x{rows}: {'paged' if paged else 'drawn directly'}",
          lambda home, setting=setting, columns=columns, rows=rows, paged=paged:
          wide_drawing(binary, home, setting, columns, rows, paged, drawing))
         for setting, columns, rows, paged in CASES]
chain_digest = piped_digest(binary, chain_lines()[0])
tests.append(("pager: Ctrl-C while the pager runs is the pager's",
              lambda home: interrupt_in_pager(binary, home)))
tests.append(("pager: a chain of 10000 values streams with the shell's memory bounded",
              lambda home: streamed_chain(binary, home, chain_digest)))
run_cases(tests)
