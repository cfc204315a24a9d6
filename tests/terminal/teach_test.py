#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Teaching mode at a terminal: p marks the last path (bold, the node found,
inserted or moved up in bold green), with the plain drawing's characters;
never with NO_COLOR set, nor in a pipe; so does the drawing after each
change ("a"), and p after succ; Tab knows the added commands.

Usage: teach_test.py BINARY
"""
import re

from pty_driver import (BANNER, TAB, Terminal, arguments, check, clean_env, finish,
                        piped_drawing, piped_output, run_cases, visible)

BUILD = "+ 50 30 70 20 40 35"
PATH, FOCUS, END = "\x1b[1m", "\x1b[1;32m", "\x1b[0m"


def marked(drawing, path, focus):
    """The drawing with the labels of path marked, focus as the found one."""
    def mark(number):
        value = int(number.group(0))
        if value not in path:
            return number.group(0)
        return (FOCUS if value == focus else PATH) + number.group(0) + END
    return re.sub(r"-?\d+", mark, drawing)


def session(binary, home, case, **env):
    term = Terminal(binary, clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER="", **env), editor=True,
                    columns=80, args=["--teach"])
    try:
        term.expect(BANNER + "> ", "at start")
        term.run(BUILD, "# 35 < 40: 40 has no left child, 35 goes there\n")
        case(term)
        finish(term, case.__name__)
    finally:
        term.close()


def path_marked(binary, home):
    def case(term):
        term.run("f 35", "# 35 < 40: left to 35, found\n")
        term.type("p\r")
        want = marked(piped_drawing(binary, BUILD), {50, 30, 40, 35}, 35)
        term.expect(want + "> ", "p after f 35: the path marked, 35 the found one")
        term.run("- 30", "# 35 moves up from under 40 into 30's place\n")
        term.type("p\r")
        want = marked(piped_drawing(binary, BUILD + "\n- 30"), {50, 35}, 35)
        term.expect(want + "> ", "p after - 30: 50 marked and 35, which moved up")
        term.run("r 0 100", "# every value lies in [0, 100]: nothing goes\n")
        term.type("p\r")
        drawing = term.expect("> ", "p after r: nothing marked")
        check("\x1b[1" not in drawing and "35" in drawing, f"p after r shows {drawing!r}")
    session(binary, home, case)


def drawn_after_changes(binary, home):
    def case(term):
        term.run("a", "Drawing after each change on\n")
        term.type("+ 45\r")
        want = marked(piped_drawing(binary, BUILD + "\n+ 45"), {50, 30, 40, 45}, 45)
        term.expect("# 45 > 40: 40 has no right child, 45 goes there\n" + want + "> ",
                    "+ 45 with a on: the drawing after it, its path marked")
        term.run("succ 30", "# right to 40, then left to 35\n")
        term.type("p\r")
        want = marked(piped_drawing(binary, BUILD + "\n+ 45"), {50, 30, 40, 35}, 35)
        term.expect(want + "> ", "p after succ 30: the way to 35 marked")
    session(binary, home, case)


def no_colour(binary, home):
    def case(term):
        term.run("f 35", "# 35 < 40: left to 35, found\n")
        term.type("p\r")
        drawing = term.expect("> ", "p with NO_COLOR")
        check(visible(drawing).endswith(piped_drawing(binary, BUILD)) and "\x1b[1" not in drawing,
              f"p with NO_COLOR set shows {drawing!r}")
    session(binary, home, case, NO_COLOR="1")


def completion(binary, home):
    def case(term):
        term.type(TAB + TAB)
        listed = visible(term.expect("> ", "Tab twice at the start of a line: the command words")).split()
        check(sorted(listed) == sorted("+ - f p s h r I P O ? q u U w n a g succ pred min max L".split()), f"command words: {listed}")
        term.run("U", "Nothing to redo\n")
    session(binary, home, case)


def pipe(binary, home):
    script = BUILD + "\nf 35\np\n- 30\np\nu\np\nU\nw " + home + "/t.svg\np\n?\n"
    for env_args in (["--teach"], ["--teach", "-e"]):
        out = piped_output(binary, script, env_args)
        check("\x1b" not in out and "Undid - 30" in out, f"a pipe got {out[:400]!r}")


binary = arguments(__doc__)
run_cases([
    ("the last path marked in p", lambda home: path_marked(binary, home)),
    ("the drawing after each change, and after succ", lambda home: drawn_after_changes(binary, home)),
    ("nothing marked with NO_COLOR", lambda home: no_colour(binary, home)),
    ("Tab knows the teaching commands", lambda home: completion(binary, home)),
    ("no escape byte in a pipe", lambda home: pipe(binary, home)),
])
