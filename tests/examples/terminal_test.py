#!/usr/bin/env python3
"""Drives the shell through a pseudo-terminal, the way a person at a terminal
does: nothing is typed until the prompt is on the screen, every answer has to
be on the screen before the next line is typed, and Ctrl-D ends the run.

Usage: terminal_test.py BINARY
Every wait is bounded, so a shell that holds its output back (or never
exits) fails the test instead of hanging it.
"""
import os
import pty
import select
import subprocess
import sys
import termios
import time

WAIT = 10.0  # seconds for any one answer to appear

BANNER = "Interactive BST Tester\nEnter ? to see the list of commands.\n"
HELP = ("Commands:\n"
        "    + <num>...           insert values in the given order\n"
        "    - <num>              delete a value\n"
        "    f <num>              check if a value is in the BST\n"
        "    p                    print the BST\n"
        "    s                    get the size of the BST\n"
        "    h                    get the height of the BST\n"
        "    r <lo> <hi>          remove values outside of [lo, hi]\n"
        "    I                    print the in-order traversal of the BST\n"
        "    P                    print the pre-order traversal of the BST\n"
        "    O                    print the post-order traversal of the BST\n"
        "    ?                    show this message\n"
        "    q                    quit\n"
        "\n")

# What is typed, and what must then be on the screen before anything more is
# typed: the terminal's echo of the line, the answer, and the next prompt.
# The drawing of 5 with children 3 and 8: 5 above the gap between the edges,
# the children three columns apart.
TURNS = [
    ("+ 5 3 8\n", "Inserted 5\nInserted 3\nInserted 8\n"),
    ("p\n", "  5\n / \\\n3   8\n"),
    ("f 4\n", "4 is not in the BST\n"),
    ("?\n", HELP),
    ("\n", ""),
    ("s x\n", "Usage: s \n"),
    ("s\n", "The BST contains 3 nodes\n"),
]


class Screen:
    """What the shell has written to the terminal so far, newlines as typed."""

    def __init__(self, master):
        self.master = master
        self.text = ""

    def read_some(self, deadline):
        """Reads what is there; returns False once the terminal is closed."""
        left = deadline - time.monotonic()
        if left <= 0:
            return True
        ready, _, _ = select.select([self.master], [], [], left)
        if not ready:
            return True
        try:
            data = os.read(self.master, 4096)
        except OSError:  # EIO: the shell has exited and closed its side
            return False
        if not data:
            return False
        self.text += data.decode("latin-1").replace("\r\n", "\n")
        return True

    def wait_for(self, want, what):
        """Waits until the screen shows exactly want since the last call."""
        deadline = time.monotonic() + WAIT
        while not self.text.endswith(want) and time.monotonic() < deadline:
            if not self.read_some(deadline):
                break
        # Nothing more may follow: the shell is now waiting for input.
        self.read_some(time.monotonic() + 0.2)
        if self.text != want:
            fail(f"{what}: expected the screen to show {want!r}, it shows {self.text!r}")
        self.text = ""


def fail(message):
    print("FAIL " + message)
    sys.exit(1)


def main():
    binary = sys.argv[1]
    master, slave = pty.openpty()
    # A usual interactive line discipline: lines are edited by the terminal
    # and echoed as typed, Ctrl-D is end of input, output newlines become CR LF.
    attrs = termios.tcgetattr(slave)
    attrs[1] |= termios.OPOST | termios.ONLCR
    attrs[3] |= termios.ICANON | termios.ECHO
    attrs[6][termios.VEOF] = b"\x04"
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    child = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                             close_fds=True)
    os.close(slave)
    try:
        screen = Screen(master)
        screen.wait_for(BANNER + "> ", "at start, before anything is typed")
        for typed, answer in TURNS:
            os.write(master, typed.encode())
            screen.wait_for(typed + answer + "> ", f"after typing {typed!r}")
        os.write(master, b"\x04")  # Ctrl-D at the prompt: end of input
        try:
            status = child.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            fail("Ctrl-D at the prompt did not end the run")
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline and screen.read_some(deadline):
            pass
        if screen.text:
            fail(f"output after Ctrl-D: {screen.text!r}")
        if status != 0:
            fail(f"exit status {status} after Ctrl-D, expected 0")
        err = child.stderr.read()
        if err:
            fail(f"standard error: {err!r}")
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        os.close(master)
    print("ok   terminal session")


if __name__ == "__main__":
    main()
