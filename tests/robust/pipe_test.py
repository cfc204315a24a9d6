#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives the shell through pipes, the way another program does.

Usage: pipe_test.py BINARY turns|writes

1. Turn by turn: write some input (one command, two at once, a line in
   pieces, a line longer than one read, a last line without a newline before
   standard input is closed), then wait at most WAIT seconds for the whole
   answer and the next prompt. A shell that holds its output back while it
   waits for input fails here instead of hanging; one that prints more or
   other bytes than the answer fails too.
   In teaching mode too: with its narration off ("n" first), the same turns
   and the same answers; with it on, each answer, narration and all, and
   the next prompt come without waiting for more input.
2. Cost: a script of LINES lines already waiting in the pipe must be answered
   with far fewer write(2) calls than lines (the kernel's count of the
   child's write calls, /proc/PID/io "syscw", read while the shell waits for
   more input), so output is flushed only when a read would wait. A script
   in a file, which nobody can be adding to, is answered into a pipe in
   whole blocks: a short one in a single write, banner and prompts included,
   a long one in no more writes than its answers fill blocks (counted once
   the shell has ended, before it is reaped).
"""
import os
import pathlib
import select
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import shell_model as model  # noqa: E402

WAIT = 10.0
LINES = 5000
SKIP = 77


class Failure(Exception):
    pass


def settled(data: bytes) -> bytes:
    """The part of the input that the shell has surely read and answered: the
    reads that end in a newline or take the full 1023 characters."""
    pos = 0
    while pos < len(data):
        newline = data.find(b"\n", pos, pos + model.READ_LIMIT)
        if newline >= 0:
            pos = newline + 1
        elif len(data) - pos >= model.READ_LIMIT:
            pos += model.READ_LIMIT
        else:
            break
    return data[:pos]


QUIET = b"Narration off\n" + model.PROMPT


class Session:
    def __init__(self, binary, teach=False):
        self.proc = subprocess.Popen([binary, *(["--teach"] if teach else [])], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, bufsize=0)
        self.sent = b""
        self.received = b""
        self.teach = teach
        if teach:  # its first line, the answer the model lacks, goes before every other
            self.proc.stdin.write(b"n\n")
            self.proc.stdin.flush()

    def expected(self, data: bytes) -> bytes:
        output = model.expected_output(data)
        start = len(model.BANNER + model.PROMPT)
        return output[:start] + QUIET + output[start:] if self.teach else output

    def read_until(self, want: bytes, what: str):
        """Waits until standard output holds exactly want, at most WAIT s."""
        deadline = time.monotonic() + WAIT
        fd = self.proc.stdout.fileno()
        while self.received != want:
            if not want.startswith(self.received):
                raise Failure(f"{what}: got {self.received[-300:]!r}, expected {want[-300:]!r}")
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                missing = want[len(self.received):]
                raise Failure(f"{what}: no answer within {WAIT} s; still waiting for {missing[:200]!r}")
            chunk = os.read(fd, 65536)
            if not chunk:
                raise Failure(f"{what}: output ended early, still waiting for {want[len(self.received):][:200]!r}")
            self.received += chunk

    def send(self, data: bytes):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()
        self.sent += data
        self.read_until(self.expected(settled(self.sent)), f"after sending {data[-60:]!r}")

    def close(self):
        """Closes standard input: the shell runs what is left and ends."""
        self.proc.stdin.close()
        self.read_until(self.expected(self.sent), "after closing standard input")
        if os.read(self.proc.stdout.fileno(), 65536) != b"":
            raise Failure("output went on after the final prompt")
        status = self.proc.wait(WAIT)
        if status != 0:
            raise Failure(f"exit status {status}, expected 0")


def long_line() -> bytes:
    """A "+" line of about 1500 characters: the read cuts it at 1023."""
    line = b"+"
    value = 100000
    while len(line) < 1500:
        line += b" %d" % value
        value += 7
    return line + b"\n"


def test_turns(binary, teach=False):
    session = Session(binary, teach)
    try:
        session.read_until(model.BANNER + model.PROMPT + (QUIET if teach else b""), "banner and first prompt")
        for data in (b"+ 5 3 8\n", b"p\n", b"?\n", b"P\n", b"x\n", b"+ 1 y\n", b"-\n",
                     b"s\n+ 1",  # a whole line and the start of the next
                     b"\n",
                     b"I\nO\n",  # two lines at once
                     b"f", b" 3", b"\n",  # a line in pieces
                     ):
            if not (teach and data == b"?\n"):  # whose teaching block the model lacks
                session.send(data)
        line = long_line()
        session.send(line[:1200])  # its first 1023 characters are a command line
        session.send(line[1200:])
        session.send(b"p\nh\n")
        session.send(b"I")  # the last line, without its newline
        session.close()
    finally:
        if session.proc.poll() is None:
            session.proc.kill()
            session.proc.wait()


def test_narrated_turns(binary):
    """Each narrated answer and its prompt, without more input."""
    proc = subprocess.Popen([binary, "--teach"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    received = b""
    try:
        while not received.endswith(model.BANNER + model.PROMPT):
            if not select.select([proc.stdout], [], [], WAIT)[0]:
                raise Failure("teaching: no banner")
            received += os.read(proc.stdout.fileno(), 65536)
        for line in (b"+ 50 30 70 20 40 35\n", b"- 30\n", b"u\n", b"f 35\n", b"g random 12 4\n", b"succ 30\n",
                     b"L\n", b"r 10 40\n", b"min\n"):
            proc.stdin.write(line)
            proc.stdin.flush()
            deadline = time.monotonic() + WAIT
            answer = b""
            while not answer.endswith(b"\n> "):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([proc.stdout], [], [], left)[0]:
                    raise Failure(f"teaching: no whole answer to {line!r} within {WAIT} s: {answer[-200:]!r}")
                chunk = os.read(proc.stdout.fileno(), 65536)
                if not chunk:
                    raise Failure(f"teaching: output ended after {line!r}")
                answer += chunk
            if b"\n# " not in answer:
                raise Failure(f"teaching: {line!r} answered without narration: {answer[-200:]!r}")
            received += answer
        proc.stdin.close()
        if os.read(proc.stdout.fileno(), 65536) != b"" or proc.wait(WAIT) != 0:
            raise Failure("teaching: more output after the last prompt, or a failing exit status")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def test_write_count(binary):
    if not os.path.exists("/proc/self/io"):
        print("skipped: this kernel shows no /proc/PID/io to count write calls with")
        return SKIP
    script = b"".join(b"+ %d\n" % (i * 7919 % 10007) if i % 2 else b"f %d\n" % i for i in range(LINES - 1))
    script += b"s\n"
    session = Session(binary)
    proc = session.proc
    writer = threading.Thread(target=lambda: (proc.stdin.write(script), proc.stdin.flush()))
    try:
        writer.start()  # the whole script at once, while its answers are read
        session.read_until(model.expected_output(script), f"the answers to {LINES} lines")
        with open(f"/proc/{proc.pid}/io") as io:
            counts = dict(line.split(": ") for line in io.read().splitlines())
        writes = int(counts["syscw"])
        writer.join()
        proc.stdin.close()
        if proc.wait(WAIT) != 0:
            raise Failure(f"exit status {proc.returncode}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    print(f"{LINES} lines answered with {writes} write calls")
    if writes * 10 > LINES:
        raise Failure(f"{writes} write calls for {LINES} lines: output is flushed too often")
    return 0


def writes_from_file(binary, script: bytes, folder: pathlib.Path):
    """The answers to script read from a file, and the shell's write calls."""
    path = folder / "script.txt"
    path.write_bytes(script)
    with open(path, "rb") as source:
        proc = subprocess.Popen([binary], stdin=source, stdout=subprocess.PIPE)
    try:
        output = proc.stdout.read()
        deadline = time.monotonic() + WAIT
        while open(f"/proc/{proc.pid}/stat").read().rsplit(")", 1)[1].split()[0] != "Z":
            if time.monotonic() > deadline:
                raise Failure("the shell did not end at the end of its script")
            time.sleep(0.01)
        with open(f"/proc/{proc.pid}/io") as io:
            writes = int(dict(line.split(": ") for line in io.read().splitlines())["syscw"])
        if proc.wait() != 0:
            raise Failure(f"exit status {proc.returncode}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if output != model.expected_output(script):
        raise Failure(f"wrong answers to a script from a file: {output[-200:]!r}")
    return output, writes


def test_file_write_count(binary):
    with tempfile.TemporaryDirectory() as folder:
        _, writes = writes_from_file(binary, b"+ 8 4 12\nf 4\ns\nh\nI\n", pathlib.Path(folder))
        print(f"a 5-line script from a file answered with {writes} write call(s)")
        if writes != 1:
            raise Failure(f"{writes} write calls for a short script from a file: one was expected")
        script = b"".join(b"+ %d\n" % (i * 7919 % 10007) for i in range(LINES * 4))
        output, writes = writes_from_file(binary, script, pathlib.Path(folder))
        blocks = -(-len(output) // 65536)
        print(f"{LINES * 4} lines from a file ({len(script)} bytes) answered with {writes} write calls "
              f"for {len(output)} bytes")
        if writes > blocks:
            raise Failure(f"{writes} write calls for {blocks} blocks of answers: output is flushed at reads")
    return 0


def main():
    binary, which = sys.argv[1], sys.argv[2]
    try:
        if which == "turns":
            test_turns(binary)
            print("ok   driven turn by turn")
            test_turns(binary, teach=True)
            print("ok   driven turn by turn in teaching mode, its narration off")
            test_narrated_turns(binary)
            print("ok   each narrated answer comes whole, with its prompt")
            return 0
        status = test_write_count(binary)
        return status if status != 0 else test_file_write_count(binary)
    except Failure as failure:
        print(f"FAIL {failure}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
