#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Line editing on a pseudo-terminal: keys, recall with Up and Down, long
lines, UTF-8, keys after Ctrl-R, Tab completion, Ctrl-C at the prompt and in
a drawing, Ctrl-Z and fg, Ctrl-D.

Usage: editing_test.py BINARY
"""
import os
import signal
import termios

from pty_driver import (BACKSPACE, BANNER, CTRL_A, CTRL_C, CTRL_D, CTRL_E, CTRL_K, CTRL_U, CTRL_W, DELETE, DOWN,
                        END, ENTER, HOME, LEFT, PASTE_END, PASTE_START, RIGHT, TAB, UP, arguments, check, clean_env, files_under,
                        one_session, piped_output, run_cases, visible)

CTRL_R = "\x12"
F5, PAGE_DOWN, SHIFT_UP = "\x1b[15~", "\x1b[6~", "\x1b[1;2A"

# Keys typed before Enter, and the answer: every row leaves escape bytes and
# dropped characters out of the words. Rows run in order on one tree.
EDITS = [
    ("+ 15" + LEFT + BACKSPACE + "2", "Inserted 25\n"),
    ("x 25" + HOME + DELETE + "f", "25 is in the BST\n"),
    ("f 2" + F5 + PAGE_DOWN + SHIFT_UP + "5", "25 is in the BST\n"),  # keys that only ring the bell
    ("25" + CTRL_A + "f " + CTRL_E + "0", "250 is not in the BST\n"),
    ("+ 5" + HOME + RIGHT + RIGHT + "2" + END + "0", "Inserted 250\n"),
    ("f 2599" + LEFT + LEFT + CTRL_K, "25 is in the BST\n"),
    ("+ 7 8 9" + CTRL_U + "f 250", "250 is in the BST\n"),
    ("f 25 junk" + CTRL_W, "25 is in the BST\n"),
]


ALT_B, ALT_F, ALT_BACKSPACE, ALT_X = "\x1bb", "\x1bf", "\x1b\x7f", "\x1bx"
CTRL_V, ESC = "\x16", "\x1b"

# Meta keys move by words or ring the bell; none opens a mode, after which
# keys would mean something else. Ctrl-V puts the next byte in the line,
# which the error line shows visibly.
WORD_EDITS = [
    ("+ 4 5" + ALT_B + ALT_B + "3" + ALT_F + "1", "Inserted 341\nInserted 5\n"),
    ("f 341 99" + ALT_BACKSPACE + ALT_BACKSPACE + "5", "5 is in the BST\n"),
    ("f 3" + ALT_X + "edit off" + CTRL_U + "f 3" + ALT_X + "4" + LEFT + BACKSPACE + "3", "34 is not in the BST\n"),
    ("f 4" + CTRL_V + ESC + "1x", "Error: Invalid value '4^[1x'\n"),
    ("+ 4" + CTRL_V + "\x04", "Error: Invalid value '4^D'\n"),
]


def word_keys(term):
    for keys, answer in WORD_EDITS:
        term.run(keys, answer, f"after typing {keys!r}")
    check("edit off" not in term.output.decode("latin-1").split("34 is not in the BST")[-1], "a mode was left open")
    term.run("s", "The BST contains 2 nodes\n")


def editing_keys_and_recall(term):
    for keys, answer in EDITS:
        term.run(keys, answer)
    # The history now ends "f 25", "f 250", "f 25" (the last row's, its
    # blank after "25" left out); each line recalled is stored again.
    term.run(UP + UP, "250 is in the BST\n", "Up twice: the line typed two lines ago")
    term.run(UP + UP + UP + DOWN, "25 is in the BST\n", "Up three times, Down once")


def long_lines(term, binary):
    """A line of 1023 characters typed is run as the same bytes from a pipe
    (its newline then reads as an empty line, after a prompt of its own). A
    longer one is not run at all: one error line, the tree unchanged, and the
    line kept in the history, so that Up brings it back."""
    fits = "+ " + " ".join(str(v) for v in range(1, 280))
    fits = fits.replace("+ ", "+" + " " * (1 + 1023 - len(fits)), 1)
    check(len(fits) == 1023, f"the fitting line has {len(fits)} characters")
    piped = piped_output(binary, fits + "\n")
    answers = piped[len(BANNER) + len("> "):]
    check(answers.endswith("Inserted 279\n> > "), f"the piped run of 1023 characters: {answers[-40:]!r}")
    term.type(fits + ENTER)
    term.expect(answers, "a line of 1023 characters typed")

    too_long = "+ " + " ".join(str(v) for v in range(1000, 1300))  # 1501 characters and Enter
    refused = "Error: Line longer than 1023 characters; nothing was done\n> "
    term.type(too_long + ENTER)
    echo = visible(term.expect(refused, "a line of 1501 characters typed"))
    check("Inserted" not in echo and "Unknown" not in echo and "1299" in echo,
          f"before the error line: {echo[-200:]!r}")
    term.run("s", "The BST contains 279 nodes\n", "the tree after the refused line")
    term.type(UP + UP)
    recalled = visible(term.expect("1298 1299", "Up twice: the refused line back"))
    check("+ 1000 1001" in recalled, f"Up twice shows {recalled[-200:]!r}")
    term.type(ENTER, at_prompt=False)
    term.expect(refused, "the recalled line run again")
    term.run("s", "The BST contains 279 nodes\n")


E_ACUTE = "\xc3\xa9"  # é in UTF-8 (the driver types and reads bytes as latin-1)


def locale_env(home, ctype):
    """A session's environment whose character type is ctype, whatever the
    environment of the test says."""
    env = clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER="", LANG=ctype)
    for name in ("LC_ALL", "LC_CTYPE"):
        env.pop(name, None)
    return env


def non_ascii(term):
    """Typed UTF-8 reaches the shell byte for byte, as from a pipe, and the
    cursor moves over a character of two bytes as over one."""
    term.run("+ 5" + E_ACUTE + "7", f"Error: Invalid value '5{E_ACUTE}7'\n")
    term.run("+ 5" + E_ACUTE + "7" + LEFT + LEFT + "1", f"Error: Invalid value '51{E_ACUTE}7'\n",
             "a character typed before the é")
    term.run("f " + E_ACUTE + "4" + LEFT + BACKSPACE + "3" + END + "2", "342 is not in the BST\n",
             "Backspace over the é")


NO_BREAK_SPACE = "\xc2\xa0"


def non_ascii_in_ascii_locale(term):
    """With a character type that has no é (LANG=C), its bytes are kept in
    the line and shown visibly, never dropped: the line runs as the same
    bytes from a pipe, and the error line shows them visibly too. The same
    for a pasted no-break space, whose bytes once vanished with a bell."""
    term.type("+ 5" + E_ACUTE + "7" + ENTER)
    echo = term.expect("Error: Invalid value '5\\xC3\\xA97'\n> ", "é typed under LANG=C")
    check("+ 5\\xC3\\xA97" in echo and "\a" not in echo, f"the line shown: {echo!r}")
    term.type(PASTE_START + "+ 12" + NO_BREAK_SPACE + "345 7\r" + PASTE_END)
    term.expect("Error: Invalid value '12\\xC2\\xA0345'\n> ", "a no-break space pasted under LANG=C")
    term.run("s", "The BST contains 0 nodes\n", "nothing inserted")
    term.type(UP + UP)
    term.expect("+ 12\\xC2\\xA0345 7", "Up twice shows the pasted line, visibly")
    term.run(CTRL_U, "")


def search_then_keys(term):
    """After Ctrl-R, an arrow, Home or End accepts the line found and acts on
    it; its escape sequence never becomes text of the line or the history."""
    term.run("+ 1 2", "Inserted 1\nInserted 2\n")
    for key in (RIGHT, LEFT, HOME, END, "\x1bOH", "\x1bOF"):
        term.run(CTRL_R + "+ 1" + key, "Inserted 1\nInserted 2\n", f"Ctrl-R, then {key!r} and Enter")
    term.run(CTRL_R + "1 2" + HOME + "f" + CTRL_E + "ill" + CTRL_A + CTRL_K + "f 2", "2 is in the BST\n",
             "Ctrl-R, then Home and editing")
    term.run(UP + UP, "Inserted 1\nInserted 2\n", "the history holds the line found, nothing more")


def completion(term):
    term.run("+ 12 475 3 -47 -4 4812", "".join(f"Inserted {v}\n" for v in (12, 475, 3, -47, -4, 4812)))
    term.run("- 47" + TAB, "Deleted 475\n", "Tab after '- 47' with one held value starting 47")
    term.run("f -4" + TAB + "7", "-47 is in the BST\n", "Tab after 'f -4': -4 and -47, nothing to add")
    term.type("f " + TAB + TAB)
    listed = visible(term.expect("> f ", "Tab twice after 'f ': the held values listed")).split()
    check(sorted(listed) == sorted(["f", "-4", "-47", "12", "3", "4812"]), f"values listed after 'f ': {listed}")
    term.run(CTRL_U + "s", "The BST contains 5 nodes\n")
    term.type(TAB + TAB)
    listed = visible(term.expect("> ", "Tab twice at the start of a line: the command words")).split()
    check(sorted(listed) == sorted("+ - f p s h r I P O ? q".split()), f"command words: {listed}")
    term.run("s", "The BST contains 5 nodes\n")
    # A tree with 1111 values starting with 1 lists none of them.
    for first in range(1, 2000, 100):
        term.run("+ " + " ".join(str(v) for v in range(first, first + 100)), f"Inserted {first + 99}\n")
    term.type("f 1" + TAB)
    note = term.expect("> f 1", "Tab after 'f 1' with more than 100 candidates")
    check("(more than 100 values in the tree begin with \"1\")" in note and len(note) < 200,
          f"Tab after 'f 1' in a tree of 2000 values shows {note!r}")
    term.run("999" + TAB, "1999 is in the BST\n", "Tab after 'f 1999', the line kept through the note")


def ctrl_c_at_prompt(term):
    term.run("+ 1 2 3", "Inserted 1\nInserted 2\nInserted 3\n")
    term.type("+ 99")
    term.expect("+ 99", "the echo of '+ 99'")
    term.type(CTRL_C)
    term.expect("\n> ", "Ctrl-C at the prompt: a fresh prompt on a new line")
    term.run("s", "The BST contains 3 nodes\n", "s after Ctrl-C")
    term.run("f 99", "99 is not in the BST\n", "the line dropped by Ctrl-C")


def stopped_and_continued(term):
    """Ctrl-Z, then fg: the job-control shell in between leaves the terminal
    in its own mode, so the editor shows a fresh prompt and edits again."""
    term.run("+ 1 2", "Inserted 1\nInserted 2\n")
    term.type("+ 3")
    term.expect("+ 3", "the echo of '+ 3'")
    # SIGSTOP: the shell leads a session of its own, whose SIGTSTP the kernel drops.
    os.kill(term.pid, signal.SIGSTOP)
    _, status = os.waitpid(term.pid, os.WUNTRACED)
    check(os.WIFSTOPPED(status), f"SIGSTOP did not stop the shell: status {status}")
    attrs = termios.tcgetattr(term.master)  # as the shell that took the terminal over sets it
    attrs[3] |= termios.ICANON | termios.ECHO
    termios.tcsetattr(term.master, termios.TCSANOW, attrs)
    os.kill(term.pid, signal.SIGCONT)
    term.expect("> ", "a fresh prompt after SIGCONT")
    term.run("+ 5" + LEFT + "4", "Inserted 45\n", "editing after SIGCONT")
    term.run("s", "The BST contains 3 nodes\n", "s after Ctrl-Z and fg: the line typed before is dropped")


def ctrl_c_in_drawing(term):
    """A right chain of 4000 values draws 30 MB; Ctrl-C stops the drawing at
    a row's end, long before its warning line, and keeps the tree."""
    for first in range(1, 4000, 100):
        term.run("+ " + " ".join(str(v) for v in range(first, first + 100)), f"Inserted {first + 99}\n")
    term.type("p" + ENTER)
    term.expect("\\\n", "the drawing's first rows")
    term.type(CTRL_C, at_prompt=False)
    rest = term.expect("\n> ", "the prompt after Ctrl-C in the drawing")
    check("(Tree is taller than" not in rest, "Ctrl-C did not stop the drawing: it ran to its end")
    term.run("s", "The BST contains 4000 nodes\n", "s after Ctrl-C in the drawing")


def ctrl_d(term):
    """Ctrl-D deletes the character under the cursor, does nothing (and
    rings no bell) at the end of a line with text, and on an empty line ends
    the run on a line of its own, with nothing shown for the key itself."""
    term.run("+ 12" + LEFT + LEFT + CTRL_D, "Inserted 2\n", "Ctrl-D inside a line")
    term.type("f 2" + CTRL_D)
    term.expect("f 2", "the echo of 'f 2'")
    term.run("", "2 is in the BST\n", "Ctrl-D at the end of 'f 2', then Enter")
    check("\a" not in term.output.decode("latin-1"), "Ctrl-D rang the bell")
    term.type(CTRL_D)
    check(term.wait_exit() == 0, f"exit status {term.status} after Ctrl-D")
    after = term.output[term.mark:].decode("latin-1")
    check(after == "\r\n", f"after Ctrl-D on an empty line the screen shows {after!r}, expected a newline")


def in_session(binary, case, ctype=None):
    """case in a session of its own, which writes no file; with ctype, under
    that character type."""
    def run(home):
        one_session(binary, home, case, locale_env(home, ctype) if ctype else None)
        check(files_under(home) == [], f"files written: {files_under(home)}")
    return run


binary = arguments(__doc__)
run_cases([(name, in_session(binary, *case)) for name, *case in [
    ("editing keys and Up/Down", editing_keys_and_recall),
    ("Alt keys move by words, Ctrl-V takes a byte, no key opens a mode", word_keys),
    ("a line of 1023 characters runs, a longer one is refused", lambda term: long_lines(term, binary)),
    ("UTF-8 typed", non_ascii, "C.UTF-8"),
    ("UTF-8 typed and pasted under LANG=C, kept and shown", non_ascii_in_ascii_locale, "C"),
    ("Ctrl-R, then an arrow, Home or End", search_then_keys),
    ("Tab completion", completion),
    ("Ctrl-C at the prompt", ctrl_c_at_prompt),
    ("Ctrl-C in a drawing", ctrl_c_in_drawing),
    ("Ctrl-Z and fg", stopped_and_continued),
    ("Ctrl-D", ctrl_d),
]])
