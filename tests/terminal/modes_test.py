#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The terminal is given back as found: its modes (tcgetattr) at the end of
a run equal those at its start, whether it ends with q, with Ctrl-D or by
SIGTERM, and after a pager that was killed with SIGKILL in the middle of its
own changes; the pager gets the user's modes, not the editor's, and the
shell's prompt comes on a fresh line under what the pager left.

Usage: modes_test.py BINARY
"""
import fcntl
import os
import signal
import stat
import subprocess
import termios
import time

from pty_driver import (BANNER, CTRL_D, ENTER, WAIT, WIDE_TREE, Failure, Screen, arguments, check, clean_env,
                        run_cases, stop_child)

# A stand-in pager that notes the modes it was given, turns echo and line
# editing off as a pager does, leaves a prompt of its own without a newline,
# and waits to be killed.
STUCK_PAGER = """#!/bin/sh
stty -a < /dev/tty > "$1.modes"
stty -echo -icanon < /dev/tty
printf ':' > /dev/tty
echo $$ > "$1.pid"
exec sleep 60
"""


class Shell(Screen):
    """The shell on a new pseudo-terminal that is its controlling terminal,
    in a usual interactive mode set before it starts; the slave side stays
    open here, so that its modes can be read after the shell has exited."""

    def __init__(self, binary, env):
        master, slave = os.openpty()
        termios.tcsetwinsize(master, (24, 30))
        attrs = termios.tcgetattr(slave)
        attrs[1] |= termios.OPOST | termios.ONLCR
        attrs[3] |= termios.ICANON | termios.ECHO | termios.ISIG
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        self.slave = slave
        self.at_start = termios.tcgetattr(slave)
        self.child = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=subprocess.PIPE, env=env,
                                      start_new_session=True,
                                      preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        super().__init__(master, True)

    def modes_given_back(self, how):
        check(termios.tcgetattr(self.slave) == self.at_start, f"{how}: the terminal's modes differ from those at start")

    def wait(self):
        try:
            return self.child.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the shell did not exit")

    def close(self):
        stop_child(self.child, self.master)
        os.close(self.slave)


def ending(binary, home, keys, want_status):
    """A short session ended by keys (or SIGTERM when keys is None)."""
    shell = Shell(binary, clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER=""))
    try:
        shell.expect(BANNER + "> ", "at start")
        shell.type("+ 1" + ENTER)
        shell.expect("Inserted 1\n> ", "a command")
        shell.editor_took_terminal(WAIT)
        check(termios.tcgetattr(shell.slave) != shell.at_start, "the editor never changed the terminal's modes")
        if keys is None:
            shell.child.send_signal(signal.SIGTERM)
        else:
            shell.type(keys)
        status = shell.wait()
        check(status == want_status, f"exit status {status}, expected {want_status}")
        shell.modes_given_back(f"ended by {keys!r}")
    finally:
        shell.close()


def ended_while_output_is_held(binary, home, number):
    """Ctrl-S, a long line typed whose echo the terminal holds, then SIGTERM
    or SIGHUP: the run ends within a second, not after Ctrl-Q, with the
    modes given back, and the cursor on a fresh line for what the job's
    shell says next (Terminated)."""
    shell = Shell(binary, clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER=""))
    try:
        shell.expect(BANNER + "> ", "at start")
        shell.run("+ 1", "Inserted 1\n")
        shell.type("\x13")  # Ctrl-S
        shell.type("x" * 3000, at_prompt=False)
        deadline = time.monotonic() + WAIT
        while open(f"/proc/{shell.child.pid}/wchan").read() != "wait_woken":  # blocked in the held write
            check(time.monotonic() < deadline, "the echo never waited for the held terminal")
            time.sleep(0.01)
        shell.child.send_signal(number)
        try:
            status = shell.child.wait(timeout=1)
        except subprocess.TimeoutExpired:
            raise Failure(f"signal {number} did not end the run within a second while output was held")
        check(status == -number, f"exit status {status}, expected {-number}")
        shell.modes_given_back(f"ended by signal {number} while output was held")
        deadline = time.monotonic() + 0.5
        while shell.read_some(deadline) and time.monotonic() < deadline:
            pass
        check(shell.output.endswith(b"\r\n\x1b[J"), f"the screen ends {shell.output[-20:]!r}, not on a fresh line")
    finally:
        shell.close()


def killed_pager(binary, home):
    recording = os.path.join(home, "pager")
    script = os.path.join(home, "stuck-pager")
    with open(script, "w") as out:
        out.write(STUCK_PAGER)
    os.chmod(script, stat.S_IRWXU)
    shell = Shell(binary, clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER=f"{script} {recording}"))
    try:
        shell.expect(BANNER + "> ", "at start")
        shell.run(WIDE_TREE, "Inserted 85\n")  # wider than the window's 30 columns
        shell.type("p" + ENTER)
        deadline = time.monotonic() + WAIT
        while not os.path.exists(recording + ".pid") or not open(recording + ".pid").read().strip():
            check(time.monotonic() < deadline, "the pager did not start")
            time.sleep(0.01)
        with open(recording + ".modes") as given:
            modes = given.read().split()
        check("icanon" in modes and "echo" in modes, f"the pager was not given the user's modes: {modes}")
        os.kill(int(open(recording + ".pid").read()), signal.SIGKILL)
        shell.expect(":\n> ", "the prompt on a fresh line under the pager's")
        shell.run("s", "The BST contains 15 nodes\n", "after the pager was killed")
        shell.type(CTRL_D)
        check(shell.wait() == 0, "exit status after Ctrl-D")
        shell.modes_given_back("after a killed pager")
    finally:
        shell.close()


binary = arguments(__doc__)
run_cases([
    ("q gives the terminal back", lambda home: ending(binary, home, "q" + ENTER, 0)),
    ("Ctrl-D gives the terminal back", lambda home: ending(binary, home, CTRL_D, 0)),
    ("SIGTERM gives the terminal back", lambda home: ending(binary, home, None, -signal.SIGTERM)),
    ("a pager killed with SIGKILL", lambda home: killed_pager(binary, home)),
    ("SIGTERM while output is held", lambda home: ended_while_output_is_held(binary, home, signal.SIGTERM)),
    ("SIGHUP while output is held", lambda home: ended_while_output_is_held(binary, home, signal.SIGHUP)),
])
