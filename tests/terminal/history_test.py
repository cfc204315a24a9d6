#!/usr/bin/env python3
"""The history file on a pseudo-terminal: lines kept across runs and
recalled with Up, history turned off, and files that cannot be used.
Skipped (status 77) in a build without libedit.

Usage: history_test.py BINARY LIBEDIT
  LIBEDIT  ON or OFF: whether the binary was built with libedit
"""
import os

from pty_driver import CTRL_D, ENTER, UP, Failure, arguments, check, clean_env, files_under, needs_libedit, \
    one_session, run_cases


def history_entries(path):
    """The lines of a libedit history file, blanks decoded."""
    with open(path, encoding="latin-1") as history:
        lines = history.read().split("\n")
    if lines[0] != "_HiStOrY_V2_" or lines[-1] != "":
        raise Failure(f"{path} is not a libedit history file: {lines[:3]!r}")
    return [line.replace("\\040", " ") for line in lines[1:-1]]


def history_across_runs(binary, home):
    """Lines go to $XDG_STATE_HOME/bst-tester/history (its folders made),
    without empty lines and immediate repeats, and come back with Up."""
    env = clean_env(home)
    path = os.path.join(home, "state", "bst-tester", "history")

    def first(term):
        for keys, answer in [("+ 31", "Inserted 31\n"), ("+ 31", "Inserted 31\n"), ("   ", ""),
                             ("s  ", "The BST contains 1 node\n"), ("s", "The BST contains 1 node\n")]:
            term.run(keys, answer)
        term.type(CTRL_D)
        check(term.wait_exit() == 0, f"exit status {term.status}")

    one_session(binary, home, first, env)
    check(history_entries(path) == ["+ 31", "s"], f"history after one run: {history_entries(path)}")

    def second(term):
        term.run("s", "The BST contains 0 nodes\n")  # the same as the newest entry: not stored
        term.run(UP + UP, "Inserted 31\n", "Up twice in a new run")
        term.type(CTRL_D)
        term.wait_exit()

    one_session(binary, home, second, env)
    check(history_entries(path) == ["+ 31", "s", "+ 31"], f"history after two runs: {history_entries(path)}")

    # The file keeps the newest 1000 entries.
    with open(path, "w") as history:
        history.write("_HiStOrY_V2_\n" + "".join(f"f\\040{i}\n" for i in range(1, 1101)))

    def third(term):
        term.run(UP, "1100 is not in the BST\n", "Up after loading 1100 entries")
        term.run("h", "The height of the BST is -1\n")
        term.type(CTRL_D)
        term.wait_exit()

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
        term.type(CTRL_D)
        term.wait_exit()

    one_session(binary, home, case, clean_env(home, BST_TESTER_HISTORY=""))
    check(files_under(home) == [], f"files written with BST_TESTER_HISTORY empty: {files_under(home)}")


def history_unusable(binary, home):
    """A history file that cannot be used gives one warning on standard
    error, the shell works on, and a file that did not load is left as it
    was."""
    folder = os.path.join(home, "a-folder")
    os.mkdir(folder)
    foreign = os.path.join(home, "foreign")
    with open(foreign, "w") as other:
        other.write("some other program's history\n")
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
    with open(foreign) as other:
        check(other.read() == "some other program's history\n", "a history file that did not load was changed")
    check(sorted(os.listdir(home)) == ["a-folder", "foreign"], f"files left: {os.listdir(home)}")


binary, libedit = arguments(__doc__)
needs_libedit(libedit, "history")
run_cases([
    ("history across runs", lambda home: history_across_runs(binary, home)),
    ("history off", lambda home: history_off(binary, home)),
    ("unusable history files", lambda home: history_unusable(binary, home)),
])
