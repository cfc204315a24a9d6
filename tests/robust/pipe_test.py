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
2. Cost: a script of LINES lines already waiting in the pipe must be answered
   with far fewer write(2) calls than lines (the kernel's count of the
   child's write calls, /proc/PID/io "syscw", read while the shell waits for
   more input), so output is flushed only when a read would wait.
"""
import os
import pathlib
import select
import subprocess
import sys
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


class Session:
    def __init__(self, binary):
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.sent = b""
        self.received = b""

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
        self.read_until(model.expected_output(settled(self.sent)), f"after sending {data[-60:]!r}")

    def close(self):
        """Closes standard input: the shell runs what is left and ends."""
        self.proc.stdin.close()
        self.read_until(model.expected_output(self.sent), "after closing standard input")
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


def test_turns(binary):
    session = Session(binary)
    try:
        session.read_until(model.BANNER + model.PROMPT, "banner and first prompt")
        for data in (b"+ 5 3 8\n", b"p\n", b"?\n", b"P\n", b"x\n", b"+ 1 y\n", b"-\n",
                     b"s\n+ 1",  # a whole line and the start of the next
                     b"\n",
                     b"I\nO\n",  # two lines at once
                     b"f", b" 3", b"\n",  # a line in pieces
                     ):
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


def main():
    binary, which = sys.argv[1], sys.argv[2]
    try:
        if which == "turns":
            test_turns(binary)
            print("ok   driven turn by turn")
            return 0
        return test_write_count(binary)
    except Failure as failure:
        print(f"FAIL {failure}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
