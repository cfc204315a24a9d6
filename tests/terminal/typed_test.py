#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What is typed is what runs, shown once: Ctrl-G and Ctrl-C leave a search
with the line as it was and no trace of the search; keys typed while a long
drawing is written (twenty lines, a Ctrl-D) wait unseen and are shown once,
by the editor, at their prompts; a paste the terminal marks is text, its
Tabs blanks; a Tab that completes rings no bell.

Usage: typed_test.py BINARY
"""
import os
import re
import time

from pty_driver import (BACKSPACE, BANNER, CTRL_C, CTRL_U, CTRL_D, ENTER, LEFT, PASTE_END, PASTE_START, TAB, UP, Terminal, arguments, check,
                        clean_env, finish, one_session, run_cases, screen_rows)

CTRL_G, CTRL_R = "\x07", "\x12"
BUILD = ("+ 10 20 30", "Inserted 10\nInserted 20\nInserted 30\n")


def no_search_left(term, what):
    rows = screen_rows(term.output)
    check(not any("search '" in row for row in rows), f"{what}: the search's prompt is still on the screen: {rows[-6:]}")


def search_left(term):
    """Ctrl-R, a pattern that fails, Ctrl-G, then a line typed: the typed line
    runs, not the one the search was on. Ctrl-G after a pattern that matched,
    and Ctrl-C in a search, give back the line as it was before Ctrl-R, with
    the cursor where it was; the line found never runs."""
    term.run(*BUILD)
    term.run(CTRL_R + "z" + CTRL_G + "+ 77", "Inserted 77\n", "Ctrl-R, 'z', Ctrl-G, then '+ 77'")
    no_search_left(term, "after Ctrl-G")
    term.run("f 2" + CTRL_R + "+ 1" + CTRL_G + "0", "20 is in the BST\n", "Ctrl-G after a match")
    term.type("f 3" + "\x1b[D" + CTRL_R + "+ 7")
    term.expect("search '+ 7': + 77", "the search's prompt and the line found")
    time.sleep(0.3)  # for the search to find '+ 77'
    term.type(CTRL_C, at_prompt=False)
    term.run("1", "13 is not in the BST\n", "Ctrl-C in a search, then a key typed")
    no_search_left(term, "after Ctrl-C")
    term.run("s", "The BST contains 4 nodes\n")


# A right chain whose drawing takes a while to write: 800 rows.
CHAIN = ["+ " + " ".join(str(v) for v in range(first, first + 100)) for first in range(1, 400, 100)]


def build_chain(term):
    for line in CHAIN:
        term.run(line, f"Inserted {int(line.split()[-1])}\n")


def typed_during_drawing(term):
    """Twenty lines typed while a long drawing is written: each is shown once,
    after its prompt, and runs in order. A Ctrl-D typed at the end of one of
    them stays a Ctrl-D, which does nothing there."""
    build_chain(term)
    term.type("p" + ENTER)
    term.expect("1\n \\\n  2\n", "the drawing's first rows")
    typed = [f"f {v}" for v in range(381, 401)]
    for line in typed[:-1]:
        term.type(line + ENTER, at_prompt=False)
    term.type(typed[-1] + CTRL_D + ENTER, at_prompt=False)
    term.expect("400 is in the BST\n> ", "the lines typed during the drawing")
    term.run("s", "The BST contains 400 nodes\n")
    after_drawing = term.output.decode("latin-1").split("(Tree is taller")[0].rsplit("400\n", 1)[-1]
    for line in typed:
        shown = len(re.findall(re.escape(line) + r"(?![0-9])", term.output.decode("latin-1")))
        check(shown == 1, f"{line!r} is on the screen {shown} times")
    answers = re.findall(r"> (f [0-9]+)\r\n([0-9]+) is in the BST", term.output.decode("latin-1"))
    check(answers == [(line, line[2:]) for line in typed], f"the typed lines and answers: {answers}")
    check("f " not in after_drawing.replace("\r\n", "\n").split("\n", 1)[0], "a typed line echoed into the drawing")


def ctrl_d_during_drawing(binary, home):
    """Ctrl-D typed while a drawing is written reaches the editor as Ctrl-D:
    at the empty prompt after the drawing it ends the run, on a fresh line,
    status 0; nothing typed after it runs. Before, it came as a NUL byte,
    and the next line was spoilt."""
    term = Terminal(binary, clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER=""), editor=True, columns=80)
    try:
        term.expect(BANNER + "> ", "at start")
        build_chain(term)
        term.type("p" + ENTER)
        term.expect("1\n \\\n  2\n", "the drawing's first rows")
        term.type(CTRL_D + "+ 999" + ENTER, at_prompt=False)
        check(term.wait_exit() == 0, f"exit status {term.status} after Ctrl-D")
        tail = term.output.decode("latin-1")[-300:]
        check(tail.endswith("400\r\n> \r\n"), f"the screen after Ctrl-D ends {tail[-60:]!r}")
        check("999" not in tail and "^" not in tail, f"after the Ctrl-D: {tail!r}")
    finally:
        term.close()


def pasted(term):
    """A paste the terminal marks: every line runs in turn, shown once after
    its prompt; its Tabs are blanks, never completion (47 is held, and
    'f 4<Tab>' typed would complete to it); the history has each line."""
    term.run("+ 47", "Inserted 47\n")
    term.type(PASTE_START + "+ 1\t2\r\n+ 3\t5\nf 4\t\r" + PASTE_END)
    term.expect("Inserted 1\nInserted 2\n> + 3 5\nInserted 3\nInserted 5\n> f 4 \n4 is not in the BST\n> ",
                "the pasted lines")
    check(term.output.count(b"+ 1 2") == 1 and term.output.count(b"+ 3 5") == 1, "a pasted line shown twice")
    check(b"\a" not in term.output, "the paste rang the bell")
    term.run(UP + UP, "Inserted 3\nInserted 5\n", "Up twice: the second pasted line")
    term.run("s", "The BST contains 5 nodes\n")
    check(term.paste_marks == [True], f"the requests to mark pastes: {term.paste_marks}")


def long_paste(term):
    """A paste of 1000 lines that arrives in pieces while the shell answers,
    as a terminal sends one: the screen holds each line once, after its
    prompt, then its answer, and nothing else; no byte is echoed by the
    terminal between two lines."""
    lines = [f"+ {v}" for v in range(1000)]
    text = "".join(line + "\r" for line in lines)
    os.write(term.master, (PASTE_START + text[:2000]).encode())
    for at in range(2000, len(text), 1000):
        term.read_some(time.monotonic() + 0.02)
        os.write(term.master, text[at:at + 1000].encode())
    os.write(term.master, PASTE_END.encode())
    shown = term.expect("Inserted 999\n> ", "the end of the paste")
    want = "".join(f"{line}\nInserted {line[2:]}\n> " for line in lines)
    check(shown + "Inserted 999\n> " == want, "the screen after the paste is not exactly each line once, then its answer")


def paste_cut_by_ctrl_c(term):
    """Ctrl-C during a command that a paste ran: the terminal throws away
    what it holds, the paste's end mark with it. Keys typed afterwards are
    keys again: Left moves the cursor. Before, the editor stayed in the
    paste, where escape sequences are dropped."""
    build_chain(term)
    term.type(PASTE_START + "p\r", at_prompt=False)
    term.expect("1\n \\\n  2\n", "the drawing's first rows")
    term.type(CTRL_C, at_prompt=False)
    term.expect("\n> ", "the prompt after Ctrl-C")
    term.run("f 41" + LEFT + LEFT + "5", "541 is not in the BST\n", "Left after the cut paste")
    term.run("s", "The BST contains 400 nodes\n")


def paste_with_a_paged_drawing(binary, home):
    """A paste whose p would open the pager, with lines after it: while they
    wait, the drawing is written directly, so none of them reaches a pager;
    each line runs, and after the paste the keys are keys again (Backspace,
    Up, Ctrl-U, a Tab that completes)."""
    recording = os.path.join(home, "paged")
    env = clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER=f"cat > {recording}")
    term = Terminal(binary, env, editor=True, columns=20)  # the tree below is 37 columns wide
    try:
        term.expect(BANNER + "> ", "at start")
        term.type(PASTE_START + "+ 50 30 70 20 40 60 80 15 25 35 45 55 65 75 85\rp\rs\r" + PASTE_END)
        term.expect("The BST contains 15 nodes\n> ", "the line after p in the paste")
        check(not os.path.exists(recording), "the pasted p went to the pager")
        term.run("f 866" + BACKSPACE + BACKSPACE, "8 is not in the BST\n", "Backspace after the paste")
        term.run(UP + CTRL_U + "- 1" + TAB, "Deleted 15\n", "Up, Ctrl-U and Tab after the paste")
        term.run("p", "", "a p typed alone")
        check(os.path.exists(recording), "a p typed alone, with nothing waiting, did not go to the pager")
        finish(term, "a paste with a paged drawing")
    finally:
        term.close()


def paste_marks_only_where_known(binary, home):
    """TERM=vt100 knows no paste marks: none is asked for. With xterm they
    are turned on at the first prompt and off at exit."""
    for term_name, want in (("vt100", []), ("xterm-256color", [True, False])):
        env = clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER="", TERM=term_name)
        term = Terminal(binary, env, editor=True, columns=80)
        try:
            term.expect(BANNER + "> ", "at start")
            term.run("s", "The BST contains 0 nodes\n")
            finish(term, term_name)
            check(term.paste_marks == want, f"TERM={term_name}: the requests to mark pastes {term.paste_marks}")
        finally:
            term.close()


def quiet_tab(term):
    """A Tab that completes rings no bell; one that adds nothing rings once,
    and a second then lists the candidates."""
    term.run("+ 475 -4 -47", "Inserted 475\nInserted -4\nInserted -47\n")
    start = len(term.output)
    term.run("- 47" + TAB, "Deleted 475\n", "Tab after '- 47'")
    check(b"\a" not in term.output[start:], f"a completing Tab rang the bell: {term.output[start:]!r}")
    term.run("f" + TAB + "-4" + TAB + "7", "-47 is in the BST\n", "Tab after 'f', then after 'f -4'")
    check(term.output[start:].count(b"\a") == 1, f"bells: {term.output[start:]!r}")


binary = arguments(__doc__)


def in_session(case):
    def run(home):
        err = one_session(binary, home, case)
        check(err == "", f"standard error: {err!r}")
    return run


run_cases([
    ("Ctrl-G and Ctrl-C leave a search", in_session(search_left)),
    ("twenty lines typed during a drawing, each shown once", in_session(typed_during_drawing)),
    ("Ctrl-D typed during a drawing", lambda home: ctrl_d_during_drawing(binary, home)),
    ("a marked paste with Tabs", in_session(pasted)),
    ("a paste of 1000 lines, each shown once", in_session(long_paste)),
    ("a paste cut short by Ctrl-C", in_session(paste_cut_by_ctrl_c)),
    ("paste marks only where TERM knows them", lambda home: paste_marks_only_where_known(binary, home)),
    ("a paste whose p would be paged", lambda home: paste_with_a_paged_drawing(binary, home)),
    ("a Tab that completes rings no bell", in_session(quiet_tab)),
])
