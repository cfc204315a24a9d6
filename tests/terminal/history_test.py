#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The history file on a pseudo-terminal: lines kept across runs and
recalled with Up, a symlinked file, two shells at once on one file, history
turned off, files that cannot be used, and memory running out during a save.
Skipped (status 77) where libedit cannot be opened.

Usage: history_test.py BINARY [FAILMALLOC]
  FAILMALLOC  the allocation-failure shim (tests/robust/failmalloc.cpp);
              without it, or empty, the case that needs it is skipped
"""
import itertools
import os
import signal
import stat
import sys

from pty_driver import BANNER, CTRL_D, ENTER, UP, Failure, Terminal, arguments, check, clean_env, files_under, \
    finish, needs_libedit, one_session, run_cases


def history_entries(path):
    """The lines of a plain-text history file, one entry a line."""
    with open(path, encoding="latin-1") as history:
        text = history.read()
    if text.startswith("_HiStOrY_V2_") or (text and not text.endswith("\n")):
        raise Failure(f"{path} is not a plain-text history: {text[:60]!r}")
    return text.split("\n")[:-1]


def check_private(path):
    mode = stat.S_IMODE(os.stat(path).st_mode)
    check(mode == 0o600, f"{path} has mode {mode:o}, not 600")


def history_across_runs(binary, home):
    """Lines go to $XDG_STATE_HOME/bst-tester/history (its folders made),
    without empty lines and immediate repeats, and come back with Up."""
    env = clean_env(home)
    path = os.path.join(home, "state", "bst-tester", "history")

    def first(term):
        for keys, answer in [("+ 31", "Inserted 31\n"), ("+ 31", "Inserted 31\n"), ("   ", ""),
                             ("s  ", "The BST contains 1 node\n"), ("s", "The BST contains 1 node\n"),
                             ("f 1\\040", "Error: Invalid value '1\\040'\n")]:
            term.run(keys, answer)
        term.type(CTRL_D)
        check(term.wait_exit() == 0, f"exit status {term.status}")

    one_session(binary, home, first, env)
    check(history_entries(path) == ["+ 31", "s", "f 1\\040"], f"history after one run: {history_entries(path)}")
    check_private(path)

    def second(term):
        term.run("f 1\\040", "Error: Invalid value '1\\040'\n")  # the same as the newest entry: not stored
        term.run(UP + UP, "The BST contains 0 nodes\n", "Up twice in a new run")
        term.run("+ 31", "Inserted 31\n")

    one_session(binary, home, second, env)
    entries = history_entries(path)
    check(entries == ["+ 31", "s", "f 1\\040", "s", "+ 31"], f"history after two runs: {entries}")

    # A history in libedit's format is read, and rewritten as plain text
    # keeping the newest 1000 entries.
    with open(path, "w") as history:
        history.write("_HiStOrY_V2_\n" + "".join(f"f\\040{i}\n" for i in range(1, 1101)))

    def third(term):
        term.run(UP, "1100 is not in the BST\n", "Up after loading 1100 entries")
        term.run("h", "The height of the BST is -1\n")

    one_session(binary, home, third, env)
    entries = history_entries(path)
    want = [f"f {i}" for i in range(102, 1101)] + ["h"]
    check(entries == want, f"history of 1100 entries and one more: {len(entries)} entries, "
          f"first {entries[:1]}, last {entries[-2:]}")

    # Lines pasted in are saved when no more input waits, or at exit: here
    # "q" ends the run with a line still waiting.
    def fourth(term):
        term.type("+ 1" + ENTER + "q" + ENTER + "+ 2" + ENTER)
        check(term.wait_exit() == 0, f"exit status {term.status} after q")

    one_session(binary, home, fourth, env)
    entries = history_entries(path)
    check(entries[-3:] == ["h", "+ 1", "q"], f"history after a paste ending in q: {entries[-3:]}")
    check(files_under(home) == ["state/bst-tester/history"], f"files left: {files_under(home)}")


def history_off(binary, home):
    """BST_TESTER_HISTORY set to the empty string: Up still recalls the
    lines of the run, and no file is read or written."""
    def case(term):
        term.run("+ 8", "Inserted 8\n")
        term.run("- 8", "Deleted 8\n")
        term.run(UP + UP, "Inserted 8\n", "Up twice without a history file")

    one_session(binary, home, case, clean_env(home, BST_TESTER_HISTORY=""))
    check(files_under(home) == [], f"files written with BST_TESTER_HISTORY empty: {files_under(home)}")


def history_unusable(binary, home):
    """A history file that cannot be used gives one warning on standard
    error, the shell works on, and a file that did not load is left as it
    was."""
    folder = os.path.join(home, "a-folder")
    os.mkdir(folder)
    foreign = os.path.join(home, "foreign")
    foreign_bytes = b"\x7fELF\x02\x01\x01\x00\x00\x00\n"  # a NUL: no history holds one
    with open(foreign, "wb") as other:
        other.write(foreign_bytes)
    missing_folder = os.path.join(home, "no-such-folder", "history")
    for path, cause in [(folder, "not a regular file"), (foreign, "not a history file"),
                        (missing_folder, "No such file or directory")]:
        def case(term):
            for keys, answer in [("+ 4", "Inserted 4\n"), ("+ 6", "Inserted 6\n"), ("s", "The BST contains 2 nodes\n")]:
                term.run(keys, answer)
            term.type(CTRL_D)
            check(term.wait_exit() == 0, f"exit status {term.status}")

        lines = one_session(binary, home, case, clean_env(home, BST_TESTER_HISTORY=path)).splitlines()
        check(len(lines) == 1 and path in lines[0] and cause in lines[0],
              f"history file {path}: standard error {lines!r}, expected one warning naming {cause!r}")
    with open(foreign, "rb") as other:
        check(other.read() == foreign_bytes, "a history file that did not load was changed")
    check(sorted(os.listdir(home)) == ["a-folder", "foreign"], f"files left: {os.listdir(home)}")


def symlinked_history(binary, home):
    """A history file that is a symlink, as a set of dotfiles makes it: the
    lines go to its target, and the link stays a link."""
    os.mkdir(os.path.join(home, "dotfiles"))
    target = os.path.join(home, "dotfiles", "bst-history")
    with open(target, "w") as history:
        history.write("_HiStOrY_V2_\nh\n")  # libedit's format, as earlier runs left it
    link = os.path.join(home, "history")
    os.symlink("dotfiles/bst-history", link)

    def case(term):
        term.run(UP, "The height of the BST is -1\n", "Up through the link")
        term.run("+ 7", "Inserted 7\n")

    stderr = one_session(binary, home, case, clean_env(home, BST_TESTER_HISTORY=link))
    check(stderr == "", f"standard error {stderr!r}")
    check(os.path.islink(link) and os.readlink(link) == "dotfiles/bst-history",
          "the symlink was replaced" if not os.path.islink(link) else f"the link points at {os.readlink(link)}")
    check(history_entries(target) == ["h", "+ 7"], f"the target holds {history_entries(target)}")
    check_private(target)
    check(files_under(home) == ["dotfiles/bst-history", "history"], f"files left: {files_under(home)}")


def two_shells(binary, home):
    """Two shells open at once on one history: each saves its lines after
    those the other saved meanwhile, and the second's exit keeps the lines
    of the first."""
    path = os.path.join(home, "history")
    with open(path, "w") as history:
        history.write("_HiStOrY_V2_\nh\n")
    env = clean_env(home, BST_TESTER_HISTORY=path)
    first, second = Terminal(binary, env, editor=True), Terminal(binary, env, editor=True)
    try:
        for term in (first, second):
            term.expect(BANNER + "> ", "at start")
        first.run("+ 1", "Inserted 1\n")
        second.run("+ 2", "Inserted 2\n")
        first.run("s", "The BST contains 1 node\n")
        finish(first, "the first shell")
        # Up recalls the lines of this shell and those saved before it started.
        second.run(UP + UP, "The height of the BST is 0\n", "Up in the second shell")
        finish(second, "the second shell")
        check(first.stderr() == second.stderr() == "", f"standard error {first.stderr()!r}, {second.stderr()!r}")
    finally:
        first.close()
        second.close()
    entries = history_entries(path)
    check(entries == ["h", "+ 1", "+ 2", "s", "h"], f"history after two shells at once: {entries}")
    check(files_under(home) == ["history"], f"files left: {files_under(home)}")


def failing_session(binary, env):
    """Types "+ 1" and Ctrl-D into a shell whose memory may run out at any
    moment; returns its exit status and standard error."""
    term = Terminal(binary, env, editor=True)
    try:
        try:
            term.expect(BANNER + "> ", "at start")
            # Without memory for libedit the shell may read plain lines, and
            # the terminal keeps its own line editing.
            term.editor = "no line editing" not in term.stderr() and term.editor_took_terminal(1.0)
            term.type("+ 1" + ENTER)
            term.expect("Inserted 1\n> ", "after + 1")
            term.type(CTRL_D)
        except Failure:
            pass  # memory ran out before: the shell may be gone
        try:
            return term.wait_exit(), term.stderr()
        except Failure:  # a Ctrl-D lost as the editor took the terminal
            os.kill(term.pid, signal.SIGHUP)
            return term.wait_exit(), term.stderr()
    finally:
        term.close()


def save_out_of_memory(binary, home, shim):
    """Memory that runs out at an allocation, and at every one after it,
    through the shim, for each allocation of a run in turn, until the run
    completes: the history file is either left as it was, byte for byte, or
    holds the whole new history; never anything else, and no file is left
    beside it."""
    path = os.path.join(home, "history")
    before = "_HiStOrY_V2_\nh\n+\\0405\\0403\ns\n"  # as the last run left it, in libedit's format
    after = "h\n+ 5 3\ns\n+ 1\n"
    env = clean_env(home, BST_TESTER_HISTORY=path, LD_PRELOAD=shim, FAILMALLOC_KIND="c")
    for nth in itertools.count(1):
        with open(path, "w") as history:
            history.write(before)
        status, stderr = failing_session(binary, dict(env, FAILMALLOC_NTH=str(nth)))
        with open(path, encoding="latin-1") as history:
            text = history.read()
        check(text in (before, after), f"allocation {nth} failing (status {status}, standard error "
              f"{stderr[-200:]!r}): the history file became {text!r}")
        check(files_under(home) == ["history"], f"allocation {nth} failing: files left: {files_under(home)}")
        if status == 0 and stderr == "" and text == after:
            break  # the run made fewer allocations: every one has failed once
        check(nth < 20000, "no run completed")


shim = sys.argv.pop(2) if len(sys.argv) == 3 else ""
binary, libedit = arguments(__doc__)
needs_libedit(libedit, "history")
if not shim:
    print("skip saves while memory runs out: this build has no allocation-failure shim")
run_cases([
    ("history across runs", lambda home: history_across_runs(binary, home)),
    ("history off", lambda home: history_off(binary, home)),
    ("unusable history files", lambda home: history_unusable(binary, home)),
    ("a symlinked history", lambda home: symlinked_history(binary, home)),
    ("two shells on one history", lambda home: two_shells(binary, home)),
] + ([("saves while memory runs out", lambda home: save_out_of_memory(binary, home, shim))] if shim else []))
