#!/usr/bin/env python3
"""The pager on a pseudo-terminal: at a window of given width, "p" of a wide
tree either goes to a stand-in pager, which records what it got, or is drawn
on the screen; a drawing that fits is never paged.

Usage: pager_test.py BINARY LIBEDIT
  LIBEDIT  ON or OFF: whether the binary was built with libedit
"""
import os

from pty_driver import BANNER, WIDE_TREE, Terminal, arguments, check, clean_env, finish, piped_drawing, run_cases


def wide_drawing(binary, libedit, home, setting, columns, paged, drawing):
    """The shell with the pager settings named by setting and a window of
    columns (0: no window size); paged: whether the wide drawing must go
    through the recording pager."""
    recording = os.path.join(home, "paged.txt")
    recorder = f"cat > {recording}"
    extra = {"BST_TESTER_HISTORY": ""}
    if setting == "BST_TESTER_PAGER":
        extra.update(BST_TESTER_PAGER=recorder, PAGER="false")
    elif setting == "PAGER":
        extra.update(PAGER=recorder)
    elif setting.startswith("PAGER, "):
        extra.update(PAGER=recorder, BST_TESTER_PAGER="")
    else:
        extra.update(BST_TESTER_PAGER=os.path.join(home, "no-such-pager"))
    what = f"{setting}, {columns} columns"
    term = Terminal(binary, clean_env(home, **extra), libedit, columns=columns)
    try:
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
        else:
            check(not os.path.exists(recording), f"{what}: drawing went through the pager")
            check(drawing in screen, f"{what}: the drawing is not on the screen: {screen!r}")
        term.run("s", "The BST contains 15 nodes\n")
        finish(term, what)
    finally:
        term.close()


binary, libedit = arguments(__doc__)
drawing = piped_drawing(binary, WIDE_TREE)
width = max(len(row) for row in drawing.split("\n"))
# The environment's pager settings, the window width, and whether the
# drawing goes through the recording pager.
CASES = [
    ("BST_TESTER_PAGER", width - 1, True),
    ("BST_TESTER_PAGER", width, False),  # fits exactly
    ("PAGER", width - 1, True),
    ("PAGER, BST_TESTER_PAGER empty", width - 1, False),
    ("BST_TESTER_PAGER", 0, False),  # no window size
    ("no such pager", width - 1, False),
]
run_cases([(f"pager: {setting}, {columns} columns: {'paged' if paged else 'drawn directly'}",
            lambda home, setting=setting, columns=columns, paged=paged:
            wide_drawing(binary, libedit, home, setting, columns, paged, drawing))
           for setting, columns, paged in CASES])
