# SPDX-License-Identifier: MIT
"""The driver of the terminal tests: it runs the shell on a pseudo-terminal
the way a person at a terminal does. Nothing is typed until the prompt is on
the screen, and every answer has to be on the screen before the next line
is typed. Every wait is bounded, so a shell that holds its output back (or
never exits) fails the test instead of hanging it. No test reads or writes
the history file of the person running it: each case gets a home of its own.

A new terminal test is a file tests/terminal/NAME_test.py that takes
BINARY on its command line:

    "What NAME shows. Usage: NAME_test.py BINARY"
    from pty_driver import arguments, check, one_session, run_cases

    def recall(term):  # a Terminal with the shell at its prompt
        term.run("+ 4", "Inserted 4\n")  # types the line and Enter; waits for answer and prompt
        check(condition, "what went wrong")  # raises Failure: the case fails

    binary = arguments(__doc__)
    run_cases([("Up recalls", lambda home: one_session(binary, home, recall))])

and one line `bst_terminal_test(NAME)` in tests/terminal/CMakeLists.txt,
which registers it as the CTest test terminal_NAME.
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


# The requests to mark pastes (bracketed paste) on and off, which the editor
# writes where TERM says the terminal knows them.
PASTE_MARKS_ON, PASTE_MARKS_OFF = b"\x1b[?2004h", b"\x1b[?2004l"
PASTE_START, PASTE_END = "\x1b[200~", "\x1b[201~"  # what such a terminal sends around a paste


def screen_rows(data, columns=80):
    """The rows a terminal of that width shows after data (bytes, as the
    shell wrote them), as far as the editor and the shell move the cursor:
    text, CR, LF, BS, Tab, and ESC [ n A, B, C, D, G, H, J and K. Other
    sequences and the bell leave nothing."""
    rows, row, col = [[]], 0, 0
    text = data.decode("latin-1")
    i = 0
    while i < len(text):
        c = text[i]
        i += 1
        if c == "\x1b":
            m = re.match(r"\[([?0-9;]*)([@-~])|[()][0-9A-Za-z]|[=>]|.", text[i:])
            i += len(m.group(0)) if m else 0
            if not m or m.group(2) is None:
                continue
            params, final = m.group(1), m.group(2)
            n = int(params) if params.isdigit() else (0 if final in "JK" else 1)
            if final == "A":
                row = max(0, row - n)
            elif final == "B":
                row += n
            elif final == "C":
                col = min(columns - 1, col + n)
            elif final == "D":
                col = max(0, col - n)
            elif final == "G":
                col = n - 1
            elif final == "H":
                row, col = 0, 0
            elif final in "JK":
                rows.extend([] for _ in range(row + 1 - len(rows)))
                del rows[row][col:]
                if final == "J":
                    del rows[row + 1:]
            continue
        rows.extend([] for _ in range(row + 1 - len(rows)))
        if c == "\r":
            col = 0
        elif c == "\n":
            row += 1
        elif c == "\b":
            col = max(0, col - 1)
        elif c == "\t":
            col = min(columns - 1, (col // 8 + 1) * 8)
        elif c >= " ":
            if col >= columns:
                row, col = row + 1, 0
                rows.extend([] for _ in range(row + 1 - len(rows)))
            line = rows[row]
            line.extend(" " * (col + 1 - len(line)))
            line[col] = c
            col += 1
    return ["".join(line).rstrip() for line in rows]


class Screen:
    """What the shell writes to the master side of a pseudo-terminal, and
    what is typed there. editor: whether the shell edits the lines typed (it
    does when standard input and output are both the terminal).
    The requests to mark pastes are kept out of output, which the answers
    are matched against, and counted in paste_marks."""

    def __init__(self, master, editor):
        self.master = master
        self.editor = editor
        self.output = b""  # everything the shell has written, but the requests to mark pastes
        self.mark = 0      # where the next expect starts looking
        self.raw = b""     # everything the shell has written
        self.held = b""    # the start of what may be such a request, until the rest comes
        self.paste_marks = []  # those requests, in order: True for on

    def take(self, data):
        data = self.held + data
        self.held = b""
        while True:
            found = [(data.find(m), m) for m in (PASTE_MARKS_ON, PASTE_MARKS_OFF) if m in data]
            if not found:
                break
            at, request = min(found)
            self.output += data[:at]
            self.paste_marks.append(request == PASTE_MARKS_ON)
            data = data[at + len(request):]
        for cut in range(min(len(data), len(PASTE_MARKS_ON) - 1), 0, -1):
            if PASTE_MARKS_ON.startswith(data[-cut:]) or PASTE_MARKS_OFF.startswith(data[-cut:]):
                self.held = data[-cut:]
                data = data[:-cut]
                break
        self.output += data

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
            self.take(b"")
            self.output += self.held
            self.held = b""
            return False
        self.raw += data
        self.take(data)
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

    def editor_took_terminal(self, seconds):
        """Whether the terminal's own line editing is off, or goes off within
        seconds: the editor has taken the terminal."""
        deadline = time.monotonic() + seconds
        while termios.tcgetattr(self.master)[3] & termios.ICANON:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.001)
        return True

    def type(self, keys, at_prompt=True):
        """Types keys. At a prompt, first waits until the editor has taken the
        terminal: keys that came before would be edited by the terminal
        instead (a Ctrl-D there is lost). A person is never that quick."""
        if self.editor and at_prompt and not self.editor_took_terminal(WAIT):
            raise Failure(f"the editor did not take the terminal before {keys!r} was typed")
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


def check(condition, message):
    if not condition:
        raise Failure(message)


def stop_child(child, master):
    """Ends a shell started beside a pseudo-terminal, if it still runs, and
    closes the terminal's master side."""
    if child.poll() is None:
        child.kill()
        child.wait()
    os.close(master)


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


def arguments(usage):
    """BINARY from the command line; anything else prints usage."""
    if len(sys.argv) != 2:
        sys.exit(usage)
    return sys.argv[1]


def run_cases(cases):
    """Runs each (name, case) in turn, case(home) with a new empty folder as
    home, and prints "ok   name" or "FAIL name: why" for each. Exits 0 when
    every case passed, 1 when one failed."""
    failed = 0
    for name, case in cases:
        with tempfile.TemporaryDirectory(prefix="bst-home-") as home:
            try:
                case(home)
            except Failure as failure:
                print(f"FAIL {name}: {failure}", flush=True)
                failed += 1
                continue
        print(f"ok   {name}", flush=True)
    sys.exit(1 if failed else 0)
