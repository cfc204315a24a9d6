#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The history file on a pseudo-terminal: lines kept across runs and
recalled with Up, a long history cut back, a symlinked file, history turned
off, files that cannot be used, and eight shells at once on one file.

Usage: history_test.py BINARY
"""
import os
import shutil
import stat

from pty_driver import BANNER, CTRL_D, ENTER, UP, Failure, Terminal, arguments, check, clean_env, files_under, \
    one_session, run_cases


def history_entries(path):
    """The lines of a plain-text history file, one entry a line."""
    with open(path, encoding="latin-1") as history:
        text = history.read()
    if "\0" in text or (text and not text.endswith("\n")):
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

    # A history of more than 2000 lines is cut back to its newest 1000
    # entries at start.
    with open(path, "w") as history:
        history.write("".join(f"f {i}\n" for i in range(1, 2501)))

    def third(term):
        term.run(UP, "2500 is not in the BST\n", "Up after loading 2500 entries")
        term.run("h", "The height of the BST is -1\n")

    one_session(binary, home, third, env)
    entries = history_entries(path)
    want = [f"f {i}" for i in range(1501, 2501)] + ["h"]
    check(entries == want, f"history of 2500 entries and one more: {len(entries)} entries, "
          f"first {entries[:1]}, last {entries[-2:]}")

    # Lines pasted in are each saved as they are run: here "q" ends the run
    # with a line still waiting, never read.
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
    fifo = os.path.join(home, "a-fifo")
    os.mkfifo(fifo)
    missing_folder = os.path.join(home, "no-such-folder", "history")
    for path, cause in [(folder, "not a regular file"), (foreign, "not a history file"),
                        (fifo, "not a regular file"), (missing_folder, "No such file or directory")]:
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
    check(stat.S_ISFIFO(os.stat(fifo).st_mode), "the FIFO was replaced")
    check(sorted(os.listdir(home)) == ["a-fifo", "a-folder", "foreign"], f"files left: {os.listdir(home)}")


def read_only_history(binary, home):
    """A history file that can be read but not written: its entries come
    back with Up, one warning says this run's lines will not be saved, and
    the file is left as it was. Root writes any file, so there the shell
    runs as nobody."""
    path = os.path.join(home, "history")
    with open(path, "w") as history:
        history.write("f 1\nh\n")
    os.chmod(path, 0o444)
    os.chmod(home, 0o755)
    command, args = binary, []
    if os.getuid() == 0:
        # A copy that nobody may run, wherever the build is (a checkout in /root is not).
        own = shutil.copy(binary, os.path.join(home, "bst-tester-copy"))
        command, args = "/usr/bin/setpriv", ["--reuid=nobody", "--regid=nogroup", "--clear-groups", own]
    term = Terminal(command, clean_env(home, BST_TESTER_HISTORY=path, BST_TESTER_PAGER=""), editor=True, args=args)
    try:
        term.expect(BANNER + "> ", "at start")
        term.run(UP, "The height of the BST is -1\n", "Up in a history that can only be read")
        term.run(UP + UP + UP, "1 is not in the BST\n", "Up three times")
        term.type(CTRL_D)
        check(term.wait_exit() == 0, f"exit status {term.status}")
        lines = term.stderr().splitlines()
        check(len(lines) == 1 and "cannot write" in lines[0] and path in lines[0] and "not be saved" in lines[0],
              f"standard error {lines!r}, expected one warning that the lines will not be saved")
    finally:
        term.close()
    check(history_entries(path) == ["f 1", "h"], f"the history holds {history_entries(path)}")


def repeats_and_bytes_of_no_character(binary, home):
    """Shells that quit together leave q several times in a row: Up shows it
    once. Under LANG=C an entry the locale cannot show (f café) is shown
    visibly, and Up and Ctrl-R reach the entries before it."""
    path = os.path.join(home, "history")
    with open(path, "wb") as history:
        history.write(b"f 7\nf caf\xc3\xa9\ns\nq\nq\nq\nq\n")
    env = clean_env(home, BST_TESTER_HISTORY=path, BST_TESTER_PAGER="", LANG="C")
    for name in ("LC_ALL", "LC_CTYPE"):
        env.pop(name, None)

    def case(term):
        term.type(UP)
        term.expect("q", "Up: q")
        term.type(UP)
        term.expect("> s", "Up again: q held once, then s")
        term.type(UP)
        term.expect("f caf\\xC3\\xA9", "Up: the entry with bytes of no character, shown visibly")
        term.run(UP, "7 is not in the BST\n", "Up past it")
        term.run("\x12" + "f 7", "7 is not in the BST\n", "Ctrl-R for f 7")

    one_session(binary, home, case, env)


def symlinked_history(binary, home):
    """A history file that is a symlink, as a set of dotfiles makes it: the
    lines go to its target, and the link stays a link."""
    os.mkdir(os.path.join(home, "dotfiles"))
    target = os.path.join(home, "dotfiles", "bst-history")
    with open(target, "w") as history:
        history.write("h\n")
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
    check(files_under(home) == ["dotfiles/bst-history", "history"], f"files left: {files_under(home)}")


def eight_shells(binary, home):
    """Eight shells open at once on one history, each pasted a few lines
    and q, all at the same instant, for several rounds: every line is kept,
    each shell's in its order, after the old bytes as they were; the file
    stays plain text. The first round's shells start on a history long
    enough to be cut, and one of them cuts it while the others wait."""
    path = os.path.join(home, "history")
    old = b"".join(b"f %d\xe9\n" % i for i in range(1, 2501))  # Latin-1 bytes: not UTF-8
    with open(path, "wb") as history:
        history.write(old)
    os.chmod(path, 0o600)
    before = b"".join(old.splitlines(keepends=True)[-1000:])  # what the cut keeps
    env = clean_env(home, BST_TESTER_HISTORY=path)
    for round_ in range(3):
        terms = []
        try:
            for _ in range(8):
                terms.append(Terminal(binary, env, editor=True))
            for term in terms:
                term.expect(BANNER + "> ", f"round {round_}: at start")
            typed = [[f"+ {round_}{shell}{line}" for line in range(5)] for shell in range(8)]
            for term, lines in zip(terms, typed):
                term.type("".join(line + ENTER for line in lines) + "q" + ENTER)
            for shell, term in enumerate(terms):
                check(term.wait_exit() == 0, f"round {round_}, shell {shell}: exit status {term.status}")
                check(term.stderr() == "", f"round {round_}, shell {shell}: standard error {term.stderr()!r}")
        finally:
            for term in terms:
                term.close()
        with open(path, "rb") as history:
            text = history.read()
        check(text.startswith(before), f"round {round_}: the old bytes changed: {text[:200]!r}")
        added = text[len(before):].decode("ascii").split("\n")
        check(added[-1] == "", f"round {round_}: the history does not end with a newline: {added[-3:]!r}")
        added = added[:-1]
        for shell, lines in enumerate(typed):
            mine = [line for line in added if line.startswith(f"+ {round_}{shell}")]
            check(mine == lines, f"round {round_}, shell {shell}: typed {lines}, the history holds {mine}")
        others = [line for line in added if not line.startswith(f"+ {round_}")]
        check(others == ["q"] * 8, f"round {round_}: the history holds {others} besides the lines typed")
        before = text
    check(stat.S_IMODE(os.stat(path).st_mode) == 0o600, "the history is no longer mode 600")
    check(files_under(home) == ["history"], f"files left: {files_under(home)}")


binary = arguments(__doc__)
run_cases([
    ("history across runs", lambda home: history_across_runs(binary, home)),
    ("history off", lambda home: history_off(binary, home)),
    ("unusable history files", lambda home: history_unusable(binary, home)),
    ("a symlinked history", lambda home: symlinked_history(binary, home)),
    ("a history that can only be read", lambda home: read_only_history(binary, home)),
    ("repeats shown once, entries of no character reachable", lambda home: repeats_and_bytes_of_no_character(binary, home)),
    ("eight shells on one history", lambda home: eight_shells(binary, home)),
])
