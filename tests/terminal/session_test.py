#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A plain session on a pseudo-terminal: the prompt, the answers and Ctrl-D,
exactly, with no line-editing library loaded; --version; and shells with
only one side at a terminal, which stay filters.

Usage: session_test.py BINARY
"""
import os
import pty
import re
import signal
import subprocess
import sys
import termios
import time

from pty_driver import (BANNER, CTRL_D, HELP, WAIT, WIDE_TREE, Failure, Screen, arguments, check, clean_env,
                        files_under, piped_drawing, piped_output, run_cases, stop_child)

# What is typed, and what must then be on the screen before anything more is
# typed: the echo of the line, the answer, and the next prompt. The drawing
# of 5 with children 3 and 8: 5 above the gap between the edges, the children
# three columns apart.
TURNS = [
    ("+ 5 3 8\n", "Inserted 5\nInserted 3\nInserted 8\n"),
    ("p\n", "  5\n / \\\n3   8\n"),
    ("f 4\n", "4 is not in the BST\n"),
    ("?\n", HELP),
    ("\n", ""),
    ("s x\n", "Usage: s \n"),
    ("s\n", "The BST contains 3 nodes\n"),
]


def mapped_libraries(pid):
    """The shared objects mapped into the process pid."""
    with open(f"/proc/{pid}/maps") as maps:
        return {line.split()[-1] for line in maps if ".so" in line}


def exact_session(binary, home):
    """The screen holds exactly the echo, the answers and the prompts; Ctrl-D
    at the prompt ends the run with status 0, after a newline and nothing
    else, so that the terminal's next prompt starts a line of its own; the
    terminal's modes are then as they were at the start. The editor is the
    shell's own: no libedit is loaded, even where it is installed."""
    master, slave = pty.openpty()
    # A usual interactive line discipline: lines are edited by the terminal
    # and echoed as typed, Ctrl-D is end of input, output newlines become CR LF.
    attrs = termios.tcgetattr(slave)
    attrs[1] |= termios.OPOST | termios.ONLCR
    attrs[3] |= termios.ICANON | termios.ECHO
    attrs[6][termios.VEOF] = b"\x04"
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    modes_at_start = termios.tcgetattr(slave)  # before the shell can change them
    env = clean_env(home, BST_TESTER_HISTORY="")
    child = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                             close_fds=True, env=env)
    os.close(slave)
    screen = Screen(master, True)
    try:
        screen.shows_exactly(BANNER + "> ", "at start, before anything is typed")
        for typed, answer in TURNS:
            screen.type(typed)
            screen.shows_exactly(typed + answer + "> ", f"after typing {typed!r}")
        if os.path.exists(f"/proc/{child.pid}/maps"):
            loaded = [name for name in mapped_libraries(child.pid) if "libedit" in name or "readline" in name]
            check(loaded == [], f"line-editing libraries loaded: {loaded}")
        screen.type(CTRL_D)
        try:
            status = child.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("Ctrl-D at the prompt did not end the run")
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline and screen.read_some(deadline):
            pass
        after = screen.output[screen.mark:].decode("latin-1").replace("\r\n", "\n")
        check(after == "\n", f"after Ctrl-D the screen shows {after!r}, expected a newline")
        check(termios.tcgetattr(master) == modes_at_start, "the terminal's modes at exit differ from those at start")
        check(status == 0, f"exit status {status} after Ctrl-D, expected 0")
        err = child.stderr.read().decode()
        check(not err, f"standard error: {err!r}")
    finally:
        stop_child(child, master)


def input_piped_output_at_terminal(binary, home):
    """Standard input a pipe, standard output a terminal: no pager (even for
    a drawing wider than the window), no history file, and SIGINT ends the
    process as it ends any filter."""
    recording = os.path.join(home, "paged.txt")
    env = clean_env(home, BST_TESTER_PAGER=f"cat > {recording}")
    master, slave = pty.openpty()
    termios.tcsetwinsize(master, (24, 20))
    child = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=slave, stderr=subprocess.DEVNULL,
                             close_fds=True, env=env)
    os.close(slave)
    screen = Screen(master, False)  # input from a pipe: nothing is typed
    try:
        child.stdin.write((WIDE_TREE + "\np\n").encode())
        child.stdin.flush()
        drawing = piped_drawing(binary, WIDE_TREE)
        screen.expect(drawing + "> ", "a wide drawing with input from a pipe")
        child.send_signal(signal.SIGINT)
        status = child.wait(timeout=WAIT)
        check(status == -signal.SIGINT, f"SIGINT with input from a pipe: status {status}, expected death by it")
        check(not os.path.exists(recording), "a drawing went through the pager with input from a pipe")
        check(files_under(home) == [], f"files written with input from a pipe: {files_under(home)}")
    finally:
        stop_child(child, master)


def input_at_terminal_output_piped(binary, home):
    """Standard input a terminal, standard output a pipe: the output is the
    same, byte for byte, as with both piped, and no history is written."""
    lines = [WIDE_TREE, "p", "- 50", "I"]
    master, slave = pty.openpty()
    termios.tcsetwinsize(master, (24, 20))
    child = subprocess.Popen([binary, "-e"], stdin=slave, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, close_fds=True, env=clean_env(home))
    os.close(slave)
    try:
        for line in lines:
            os.write(master, (line + "\n").encode())
        os.write(master, CTRL_D.encode())
        out, _ = child.communicate(timeout=WAIT)
    finally:
        stop_child(child, master)
    want = piped_output(binary, "".join(line + "\n" for line in lines), ["-e"])
    check(out.decode() == want, f"output to a pipe differs from a piped run:\n{out.decode()!r}\n{want!r}")
    check(files_under(home) == [], f"files written with output to a pipe: {files_under(home)}")


def version(binary):
    """--version names the program and its version, as the only line."""
    done = subprocess.run([binary, "--version"], stdout=subprocess.PIPE, timeout=WAIT)
    check(done.returncode == 0 and re.fullmatch(r"bst-tester [0-9]+(\.[0-9]+)+\n", done.stdout.decode()),
          f"--version: status {done.returncode}, output {done.stdout!r}")


binary = arguments(__doc__)
run_cases([
    ("--version", lambda home: version(binary)),
    ("a terminal session, no line-editing library loaded", lambda home: exact_session(binary, home)),
    ("input from a pipe, output to a terminal", lambda home: input_piped_output_at_terminal(binary, home)),
    ("input from a terminal, output to a pipe", lambda home: input_at_terminal_output_piped(binary, home)),
])
