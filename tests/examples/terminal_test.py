#!/usr/bin/env python3
"""Drives the shell through a pseudo-terminal, the way a person at a terminal
does: nothing is typed until the prompt is on the screen, and every answer
has to be on the screen before the next line is typed.

Usage: terminal_test.py BINARY GROUP LIBEDIT
  GROUP    session  --version; a plain session: prompt, answers and Ctrl-D;
                    shells with only one side at a terminal, which stay filters
           editing  keys, long lines, history, completion, Ctrl-C, Ctrl-Z and
                    Ctrl-D (skipped, status 77, in a build without libedit)
           pager    drawings wider than the window go through the pager
  LIBEDIT  ON or OFF: whether the binary was built with libedit

Every wait is bounded, so a shell that holds its output back (or never
exits) fails the test instead of hanging it. No test reads or writes the
history file of the person running it.
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

WAIT = 10.0  # seconds for any one answer to appear

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import shell_model  # noqa: E402

BANNER = shell_model.BANNER.decode()
HELP = shell_model.HELP.decode()

# Keys as an xterm sends them.
LEFT, RIGHT, UP, DOWN = "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[B"
HOME, END, DELETE, BACKSPACE = "\x1b[H", "\x1b[F", "\x1b[3~", "\x7f"
CTRL_A, CTRL_C, CTRL_D, CTRL_E = "\x01", "\x03", "\x04", "\x05"
CTRL_K, CTRL_U, CTRL_W, TAB, ENTER = "\x0b", "\x15", "\x17", "\t", "\r"

# A perfect tree of 15 two-digit values, drawn 37 columns wide.
WIDE_TREE = "+ 50 30 70 20 40 60 80 15 25 35 45 55 65 75 85"


class Failure(Exception):
    pass


def piped_output(binary, script, args=()):
    """What the shell writes for script piped in and out."""
    return subprocess.run([binary, *args], input=script.encode(), stdout=subprocess.PIPE,
                          check=True, timeout=WAIT).stdout.decode()


def piped_drawing(binary, build):
    """The drawing of the tree that the line build makes, as a pipe gets it."""
    before = piped_output(binary, build + "\n")
    after = piped_output(binary, build + "\np\n")
    return after[len(before):-len("> ")]


def visible(text):
    """text without the terminal's control sequences, bells and returns."""
    return re.sub(r"\x1b\[[0-9;]*[A-Za-z]|[\a\r]", "", text)


class Screen:
    """What the shell writes to the master side of a pseudo-terminal, and
    what is typed there. editor: whether the shell reads through libedit."""

    def __init__(self, master, editor):
        self.master = master
        self.editor = editor
        self.output = b""  # everything the shell has written
        self.mark = 0      # where the next expect starts looking

    def read_some(self, deadline):
        """Reads what is there; returns False once the terminal is closed."""
        left = deadline - time.monotonic()
        if left <= 0:
            return True
        ready, _, _ = select.select([self.master], [], [], left)
        if not ready:
            return True
        try:
            data = os.read(self.master, 1 << 16)
        except OSError:  # EIO: the shell has exited and closed its side
            return False
        self.output += data
        return bool(data)

    def expect(self, text, what):
        """Waits until text (newlines as "\\n") shows after the mark; moves the
        mark past it and returns the screen text before it."""
        want = text.replace("\n", "\r\n").encode("latin-1")
        deadline = time.monotonic() + WAIT
        while want not in self.output[self.mark:]:
            if time.monotonic() >= deadline or not self.read_some(deadline):
                shown = self.output[self.mark:].decode("latin-1")
                raise Failure(f"{what}: waited for {text!r}, the screen shows {shown[-600:]!r}")
        found = self.output.index(want, self.mark)
        before = self.output[self.mark:found].decode("latin-1").replace("\r\n", "\n")
        self.mark = found + len(want)
        return before

    def shows_exactly(self, want, what):
        """Waits for want, which must be all that was written since the mark."""
        before = self.expect(want, what)
        deadline = time.monotonic() + 0.2  # nothing more may follow
        while self.read_some(deadline) and time.monotonic() < deadline:
            pass
        rest = self.output[self.mark:].decode("latin-1")
        check(before == "" and rest == "", f"{what}: expected the screen to show {want!r}, "
              f"it shows {before!r} before it and {rest!r} after it")

    def type(self, keys, at_prompt=True):
        """Types keys. At a prompt, first waits until the editor has taken the
        terminal: libedit writes the prompt before it turns the terminal's own
        line editing off, and keys that came in between would be edited by the
        terminal instead (a Ctrl-D there is lost). A person is never that quick."""
        if self.editor and at_prompt:
            deadline = time.monotonic() + WAIT
            while termios.tcgetattr(self.master)[3] & termios.ICANON:
                if time.monotonic() >= deadline:
                    raise Failure(f"the editor did not take the terminal before {keys!r} was typed")
                time.sleep(0.001)
        os.write(self.master, keys.encode("latin-1"))

    def run(self, keys, answer, what=None):
        """Types keys and Enter; the answer and the next prompt must follow."""
        self.type(keys + ENTER)
        return self.expect(answer + "> ", what or f"after typing {keys!r}")


class Terminal(Screen):
    """The shell on a new pseudo-terminal, its controlling terminal, so that
    Ctrl-C typed there is SIGINT. Standard error goes to a file."""

    def __init__(self, binary, env, editor, columns=0, args=()):
        self.err_file = tempfile.NamedTemporaryFile(prefix="bst-stderr-")
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.dup2(self.err_file.fileno(), 2)
                os.execve(binary, [binary, *args], env)
            finally:
                os._exit(127)
        super().__init__(master, editor)
        self.pid = pid
        # A new terminal has no window size (0 columns): "unknown".
        termios.tcsetwinsize(master, (24, columns))
        self.status = None

    def wait_exit(self):
        """Reads everything until the shell exits; returns its exit status."""
        deadline = time.monotonic() + WAIT
        while self.read_some(deadline) and time.monotonic() < deadline:
            pass
        for _ in range(int(WAIT / 0.05)):
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            time.sleep(0.05)
        raise Failure("the shell did not exit")

    def stderr(self):
        with open(self.err_file.name, encoding="latin-1") as err:
            return err.read()

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except ProcessLookupError:
                pass
        os.close(self.master)
        self.err_file.close()


def clean_env(home, **extra):
    """The environment of a shell under test: a terminal type every Debian
    has, a home and state folder of the test's own, no pager settings."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("BST_TESTER_HISTORY", "BST_TESTER_PAGER", "PAGER", "XDG_STATE_HOME")}
    env.update(TERM="xterm", HOME=home, XDG_STATE_HOME=os.path.join(home, "state"))
    env.update(extra)
    return env


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


def history_entries(path):
    """The lines of a libedit history file, blanks decoded."""
    with open(path, encoding="latin-1") as history:
        lines = history.read().split("\n")
    if lines[0] != "_HiStOrY_V2_" or lines[-1] != "":
        raise Failure(f"{path} is not a libedit history file: {lines[:3]!r}")
    return [line.replace("\\040", " ") for line in lines[1:-1]]


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- session -------------------------------------------------------------------

# What is typed, and what must then be on the screen before anything more is
# typed: the echo of the line, the answer, and the next prompt. The drawing
# of 5 with children 3 and 8: 5 above the gap between the edges, the children
# three columns apart.
TURNS = [
    ("+ 5 3 8\n", "Inserted 5\nInserted 3\nInserted 8\n"),
    ("p\n", "  5\n / \\\n3   8\n"),
    ("f 4\n", "4 is not in the BST\n"),
    ("?\n", HELP),
    ("\n", ""),
    ("s x\n", "Usage: s \n"),
    ("s\n", "The BST contains 3 nodes\n"),
]


def stop_child(child, master):
    """Ends a shell started beside a pseudo-terminal, if it still runs, and
    closes the terminal's master side."""
    if child.poll() is None:
        child.kill()
        child.wait()
    os.close(master)


def exact_session(binary, libedit, home):
    """The screen holds exactly the echo, the answers and the prompts; Ctrl-D
    at the prompt ends the run with status 0 (with libedit, after "^D" and a
    newline, so that the terminal's next prompt starts a line of its own)."""
    master, slave = pty.openpty()
    # A usual interactive line discipline: lines are edited by the terminal
    # and echoed as typed, Ctrl-D is end of input, output newlines become CR LF.
    attrs = termios.tcgetattr(slave)
    attrs[1] |= termios.OPOST | termios.ONLCR
    attrs[3] |= termios.ICANON | termios.ECHO
    attrs[6][termios.VEOF] = b"\x04"
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    child = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                             close_fds=True, env=clean_env(home, BST_TESTER_HISTORY=""))
    os.close(slave)
    screen = Screen(master, libedit)
    try:
        screen.shows_exactly(BANNER + "> ", "at start, before anything is typed")
        for typed, answer in TURNS:
            screen.type(typed)
            screen.shows_exactly(typed + answer + "> ", f"after typing {typed!r}")
        screen.type(CTRL_D)
        try:
            status = child.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("Ctrl-D at the prompt did not end the run")
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline and screen.read_some(deadline):
            pass
        after = screen.output[screen.mark:].decode("latin-1").replace("\r\n", "\n")
        want = "^D\n" if libedit else ""
        check(after == want, f"after Ctrl-D the screen shows {after!r}, expected {want!r}")
        check(status == 0, f"exit status {status} after Ctrl-D, expected 0")
        err = child.stderr.read()
        check(not err, f"standard error: {err!r}")
    finally:
        stop_child(child, master)


def input_piped_output_at_terminal(binary, home):
    """Standard input a pipe, standard output a terminal: no pager (even for
    a drawing wider than the window), no history file, and SIGINT ends the
    process as it ends any filter."""
    recording = os.path.join(home, "paged.txt")
    env = clean_env(home, BST_TESTER_PAGER=f"cat > {recording}")
    master, slave = pty.openpty()
    termios.tcsetwinsize(master, (24, 20))
    child = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=slave, stderr=subprocess.DEVNULL,
                             close_fds=True, env=env)
    os.close(slave)
    screen = Screen(master, False)  # input from a pipe: nothing is typed
    try:
        child.stdin.write((WIDE_TREE + "\np\n").encode())
        child.stdin.flush()
        drawing = piped_drawing(binary, WIDE_TREE)
        screen.expect(drawing + "> ", "a wide drawing with input from a pipe")
        child.send_signal(signal.SIGINT)
        status = child.wait(timeout=WAIT)
        check(status == -signal.SIGINT, f"SIGINT with input from a pipe: status {status}, expected death by it")
        check(not os.path.exists(recording), "a drawing went through the pager with input from a pipe")
        check(files_under(home) == [], f"files written with input from a pipe: {files_under(home)}")
    finally:
        stop_child(child, master)


def input_at_terminal_output_piped(binary, home):
    """Standard input a terminal, standard output a pipe: the output is the
    same, byte for byte, as with both piped, and no history is written."""
    lines = [WIDE_TREE, "p", "- 50", "I"]
    master, slave = pty.openpty()
    termios.tcsetwinsize(master, (24, 20))
    child = subprocess.Popen([binary, "-e"], stdin=slave, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, close_fds=True, env=clean_env(home))
    os.close(slave)
    try:
        for line in lines:
            os.write(master, (line + "\n").encode())
        os.write(master, CTRL_D.encode())
        out, _ = child.communicate(timeout=WAIT)
    finally:
        stop_child(child, master)
    want = piped_output(binary, "".join(line + "\n" for line in lines), ["-e"])
    check(out.decode() == want, f"output to a pipe differs from a piped run:\n{out.decode()!r}\n{want!r}")
    check(files_under(home) == [], f"files written with output to a pipe: {files_under(home)}")


def version(binary):
    """--version names the program and its version, as the only line."""
    done = subprocess.run([binary, "--version"], stdout=subprocess.PIPE, timeout=WAIT)
    check(done.returncode == 0 and re.fullmatch(r"bst-tester [0-9]+(\.[0-9]+)+\n", done.stdout.decode()),
          f"--version: status {done.returncode}, output {done.stdout!r}")


def session(binary, libedit):
    version(binary)
    for case in (lambda home: exact_session(binary, libedit, home),
                 lambda home: input_piped_output_at_terminal(binary, home),
                 lambda home: input_at_terminal_output_piped(binary, home)):
        with tempfile.TemporaryDirectory(prefix="bst-home-") as home:
            case(home)
    print("ok   --version, a terminal session, and shells with only one side at a terminal")


# ---- editing -------------------------------------------------------------------

# Keys typed before Enter, and the answer: every row leaves escape bytes and
# dropped characters out of the words. Rows run in order on one tree.
EDITS = [
    ("+ 15" + LEFT + BACKSPACE + "2", "Inserted 25\n"),
    ("x 25" + HOME + DELETE + "f", "25 is in the BST\n"),
    ("25" + CTRL_A + "f " + CTRL_E + "0", "250 is not in the BST\n"),
    ("+ 5" + HOME + RIGHT + RIGHT + "2" + END + "0", "Inserted 250\n"),
    ("f 2599" + LEFT + LEFT + CTRL_K, "25 is in the BST\n"),
    ("+ 7 8 9" + CTRL_U + "f 250", "250 is in the BST\n"),
    ("f 25 junk" + CTRL_W, "25 is in the BST\n"),
]


def editing_keys_and_recall(term):
    for keys, answer in EDITS:
        term.run(keys, answer)
    # The history now ends "f 25", "f 250", "f 25" (the last row's, its
    # blank after "25" left out); each line recalled is stored again.
    term.run(UP + UP, "250 is in the BST\n", "Up twice: the line typed two lines ago")
    term.run(UP + UP + UP + DOWN, "25 is in the BST\n", "Up three times, Down once")


def long_line(term, binary):
    """A line of 2700 characters typed is run as the same bytes from a pipe:
    in pieces of 1023 characters, each later piece after a prompt of its own,
    a word cut in two at each boundary."""
    line = "+ " + " ".join(str(v) for v in range(1, 700))
    piped = piped_output(binary, line + "\n")
    answers = piped[len(BANNER) + len("> "):]  # and the prompts of the later pieces, and the last one
    check(answers.count("Unknown command") == 2, f"the piped run is not cut in three pieces: {answers[-200:]!r}")
    term.type(line + ENTER)
    term.expect(answers, "a long line typed")
    term.run("s", "The BST contains 282 nodes\n")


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


def ctrl_d_on_empty_line(term):
    term.type("f 1")
    term.expect("f 1", "the echo of 'f 1'")
    term.type(CTRL_D)  # on a line that is not empty: not the end
    term.type(CTRL_U + CTRL_D)
    term.expect("^D\n", "Ctrl-D on an empty line")
    check(term.wait_exit() == 0, f"exit status {term.status} after Ctrl-D")
    check(term.output[term.mark:] == b"", f"after Ctrl-D: {term.output[term.mark:]!r}")


def finish(term, what):
    """Ends a run that is still going as a person does, with Ctrl-D on an
    empty line: status 0. (A run killed instead would never reach its exit
    path, nor write its coverage counters.)"""
    if term.status is None:
        term.type(CTRL_U + CTRL_D)
        check(term.wait_exit() == 0, f"{what}: exit status {term.status} after Ctrl-D")


def one_session(binary, home, case, env=None):
    """Runs case on a new shell, then ends it; returns what it wrote on
    standard error."""
    term = Terminal(binary, env or clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER=""), editor=True)
    try:
        term.expect(BANNER + "> ", "at start")
        case(term)
        finish(term, case.__name__)
        return term.stderr()
    finally:
        term.close()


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


def editing(binary, libedit):
    if not libedit:
        print("SKIP line editing, history, completion and Ctrl-C: this build has no libedit "
              "(apt-get install libedit-dev, then configure again)")
        sys.exit(77)
    for name, case in [("editing keys and Up/Down", editing_keys_and_recall),
                       ("a long line in 1023-character pieces", lambda term: long_line(term, binary)),
                       ("Tab completion", completion),
                       ("Ctrl-C at the prompt", ctrl_c_at_prompt), ("Ctrl-C in a drawing", ctrl_c_in_drawing),
                       ("Ctrl-Z and fg", stopped_and_continued),
                       ("Ctrl-D", ctrl_d_on_empty_line)]:
        with tempfile.TemporaryDirectory(prefix="bst-home-") as home:
            one_session(binary, home, case)
            check(files_under(home) == [], f"{name}: files written: {files_under(home)}")
        print(f"ok   {name}")
    for name, case in [("history across runs", history_across_runs), ("history off", history_off),
                       ("unusable history files", history_unusable)]:
        with tempfile.TemporaryDirectory(prefix="bst-home-") as home:
            case(binary, home)
        print(f"ok   {name}")


# ---- pager ---------------------------------------------------------------------

def pager(binary, libedit):
    """At a window of given width, "p" of the wide tree either goes to the
    stand-in pager, which records what it got, or is drawn on the screen."""
    drawing = piped_drawing(binary, WIDE_TREE)
    width = max(len(row) for row in drawing.split("\n"))
    # The environment's pager settings, the window width, and whether the
    # drawing goes through the recording pager.
    cases = [
        ("BST_TESTER_PAGER", width - 1, True),
        ("BST_TESTER_PAGER", width, False),  # fits exactly
        ("PAGER", width - 1, True),
        ("PAGER, BST_TESTER_PAGER empty", width - 1, False),
        ("BST_TESTER_PAGER", 0, False),  # no window size
        ("no such pager", width - 1, False),
    ]
    for setting, columns, paged in cases:
        with tempfile.TemporaryDirectory(prefix="bst-home-") as home:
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
    print("ok   pager: wide drawings paged, others drawn directly")


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("session", "editing", "pager"):
        sys.exit(__doc__)
    binary, group, libedit = sys.argv[1], sys.argv[2], sys.argv[3] == "ON"
    try:
        {"session": session, "editing": editing, "pager": pager}[group](binary, libedit)
    except Failure as failure:
        print(f"FAIL {failure}")
        sys.exit(1)


if __name__ == "__main__":
    main()
