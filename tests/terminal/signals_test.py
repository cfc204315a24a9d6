#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Signals at a pseudo-terminal never end the run: Ctrl-C, SIGCONT and a
resize while the terminal takes no output (Ctrl-S); a Ctrl-C typed together
with the next command or with Ctrl-D belongs to the line it was typed on; a
resize while typing leaves the editor working in the new width.

Usage: signals_test.py BINARY
"""
import os
import platform
import signal
import termios
import time

from pty_driver import (BANNER, CTRL_C, CTRL_D, CTRL_U, ENTER, LEFT, WAIT, Failure, Terminal, arguments, check,
                        clean_env, finish, one_session, run_cases, screen_rows)

CTRL_S, CTRL_Q = "\x13", "\x11"  # the terminal holds its output, and lets it go
CTRL_Z = "\x1a"
BUILD = ("+ 5 3 8", "Inserted 5\nInserted 3\nInserted 8\n")
TRAVERSAL = "In-order traversal: 3 5 8 \n"

# The number of write(2) in /proc/PID/syscall, where the machine is known.
WRITE_CALL = {"x86_64": "1", "aarch64": "64", "arm64": "64", "i686": "4", "i386": "4"}.get(platform.machine())


def wait_until_writing(pid):
    """Waits (bounded) until the shell is blocked writing to the held
    terminal. Where /proc or the call's number is unknown it only gives the
    shell a moment; the signals below must be harmless either way."""
    deadline = time.monotonic() + WAIT
    while WRITE_CALL is not None and time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/syscall") as call:
                if call.read().split()[0] == WRITE_CALL:
                    return
        except OSError:
            break
        time.sleep(0.01)
    if WRITE_CALL is not None and time.monotonic() >= deadline:
        raise Failure("the shell never blocked writing to the held terminal")
    time.sleep(0.5)


def signals_while_output_is_held(term):
    """Ctrl-S, a long line typed (the echo blocks), SIGINT, SIGCONT and
    SIGWINCH, then Ctrl-Q: the write goes on, the line is dropped, and the
    tree is still there. Before, the interrupted echo set the output's error
    flag and the run ended with status 1."""
    term.run(*BUILD)
    term.type(CTRL_S)
    term.type("x" * 1500, at_prompt=False)
    wait_until_writing(term.pid)
    os.kill(term.pid, signal.SIGINT)
    os.kill(term.pid, signal.SIGCONT)
    termios.tcsetwinsize(term.master, (24, 60))  # SIGWINCH
    term.type(CTRL_Q, at_prompt=False)
    # The line is dropped and a fresh prompt comes. The x's the shell had not
    # read yet when the signal came start the next line, which Ctrl-U empties.
    term.expect("\n> ", "the fresh prompt after the signals")
    term.type(CTRL_U + "I" + ENTER)
    term.expect(TRAVERSAL + "> ", "I after the signals")
    term.run("s", "The BST contains 3 nodes\n")


def ctrl_z_while_output_is_held(term):
    """Stopped and continued while the terminal holds its output."""
    term.run(*BUILD)
    term.type(CTRL_S + "+ 9")
    wait_until_writing(term.pid)
    os.kill(term.pid, signal.SIGSTOP)
    _, status = os.waitpid(term.pid, os.WUNTRACED)
    check(os.WIFSTOPPED(status), f"SIGSTOP did not stop the shell: status {status}")
    os.kill(term.pid, signal.SIGCONT)
    term.type(CTRL_Q, at_prompt=False)
    term.expect("+", "the echo written once the terminal lets output go")
    term.expect("> ", "the fresh prompt after fg")
    term.type(CTRL_U + "I" + ENTER)
    term.expect(TRAVERSAL + "> ", "I after Ctrl-Z and fg")


def ctrl_c_typed_with_a_command(term):
    """Ctrl-C and a command typed at once: the Ctrl-C drops the (empty) line
    it came on, and the command after it runs whole. Before, the traversal
    stopped after its first value."""
    term.run(*BUILD)
    term.type(CTRL_C + "I" + ENTER)
    term.expect(TRAVERSAL + "> ", "Ctrl-C and I typed together")
    term.type("+ 4" + LEFT + CTRL_C + "P" + ENTER)
    term.expect("Pre-order traversal: 5 3 8 \n> ", "a line with Ctrl-C, then P typed together")
    term.run("s", "The BST contains 3 nodes\n", "the line dropped by Ctrl-C")


def ctrl_c_then_ctrl_d(term):
    """Ctrl-C and Ctrl-D typed at once end the run, status 0. Before, the
    Ctrl-D was taken for part of the Ctrl-C and the shell waited on."""
    term.run(*BUILD)
    term.type(CTRL_C + CTRL_D)
    check(term.wait_exit() == 0, f"exit status {term.status} after Ctrl-C and Ctrl-D")
    after = term.output[term.mark:].decode("latin-1")
    check(after.endswith("> \r\n") and "^" not in after, f"after Ctrl-C and Ctrl-D the screen shows {after!r}")


def resize_while_typing(binary, home):
    """A window narrowed from 80 to 40 columns while a line is typed: the
    line is drawn again in place, and the editor goes on in the new width:
    the rows of 40 columns show the line once, wrapped at 40. Before, the
    editor went on wrapping at 80."""
    term = Terminal(binary, clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER=""), editor=True, columns=80)
    try:
        term.expect(BANNER + "> ", "at start")
        term.type("f " + "1" * 30)
        term.expect("1" * 30, "the echo of the line's start")
        termios.tcsetwinsize(term.master, (24, 40))  # SIGWINCH
        time.sleep(0.2)
        term.type("2" * 60, at_prompt=False)
        term.expect("2" * 6, "the line going on after the resize")
        time.sleep(0.3)
        term.read_some(time.monotonic() + 0.2)
        line = "> f " + "1" * 30 + "2" * 60
        want = [line[at:at + 40] for at in range(0, len(line), 40)]
        rows = screen_rows(term.output, 40)
        check(rows[-len(want):] == want and rows.count(want[0]) == 1,
              f"the rows after the resize: {rows[-5:]}, expected {want}")
        term.run("", f"Error: Invalid value '{'1' * 30}{'2' * 60}'\n", "the line typed across the resize")
        finish(term, "a resize while typing")
        check(term.stderr() == "", f"standard error: {term.stderr()!r}")
    finally:
        term.close()


BIG = 40000


def build_big_tree(term):
    """40000 values in a scattered order, a hundred to a line."""
    values = [(v * 7919) % 1000003 for v in range(1, BIG + 1)]
    for at in range(0, BIG, 100):
        term.run("+ " + " ".join(str(v) for v in values[at:at + 100]), f"Inserted {values[at + 99]}\n")


def traversal_stopped_typed_ahead_kept(term):
    """A traversal of 40000 values, the terminal not read, then typed ahead:
    s and Enter, Ctrl-C, h and Enter. Ctrl-C stops the traversal at once (a
    few hundred values at most come after it) and both lines run: s typed
    before it, h after. The same with Ctrl-Z, which stops nothing here (the
    shell leads its session, whose stops the kernel drops) and loses nothing.
    Before, 37336 values came after the Ctrl-C, and s was thrown away."""
    build_big_tree(term)
    for command, title, signal_key in (("I", "In-order traversal: ", CTRL_C), ("O", "Post-order traversal: ", CTRL_Z)):
        term.type(command + ENTER)
        term.expect(title, "the traversal's start")
        time.sleep(0.3)  # the terminal, unread, now holds the output
        term.type("s" + ENTER, at_prompt=False)
        time.sleep(0.1)
        term.type(signal_key, at_prompt=False)
        time.sleep(0.1)
        term.type("h" + ENTER, at_prompt=False)
        shown = term.expect(f"The BST contains {BIG} nodes\n", f"s typed before {signal_key!r}")
        term.expect("The height of the BST is", f"h typed after {signal_key!r}")
        # A stop ends the line the cursor is on, wherever the output stands,
        # also inside a value: its line end is left out before counting.
        values = len(shown.rsplit("> s", 1)[0].replace("\r", "").replace("\n", "").split())
        if signal_key == CTRL_C:
            check(values < BIG // 2, f"Ctrl-C did not stop the traversal: {values} values came")
        else:
            check(values == BIG, f"Ctrl-Z cut the traversal: {values} values")
    term.expect("> ", "the prompt")
    term.run("s", f"The BST contains {BIG} nodes\n")


def in_session(binary, case):
    def run(home):
        err = one_session(binary, home, case)
        check(err == "", f"standard error: {err!r}")
    return run


binary = arguments(__doc__)
run_cases([(name, in_session(binary, case)) for name, case in [
    ("Ctrl-C, SIGCONT and a resize while output is held", signals_while_output_is_held),
    ("Ctrl-Z and fg while output is held", ctrl_z_while_output_is_held),
    ("Ctrl-C typed with a command", ctrl_c_typed_with_a_command),
    ("Ctrl-C then Ctrl-D", ctrl_c_then_ctrl_d),
    ("Ctrl-C stops a traversal; lines typed ahead survive it and Ctrl-Z", traversal_stopped_typed_ahead_kept),
]] + [("a resize while typing", lambda home: resize_while_typing(binary, home))])
