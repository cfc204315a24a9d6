#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Input that cannot be read (a directory, a closed descriptor, a
non-blocking pipe with nothing in it, a connection reset in the middle of a
line): the run ends as at the end of input, its standard output unchanged,
then says why once on standard error and ends with status 1. A line that the
failure cut off is not run; a last line without a newline at a clean end of
input is. Every wait is bounded.

Usage: read_failure_test.py BINARY
"""
import errno
import os
import pathlib
import socket
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import shell_model as model  # noqa: E402

WAIT = 20.0  # seconds any one run may take
SCRIPT = b"+ 5 3 8\nf 3\nI\n"  # no q: the lines before the failure all run


def error_line(cause: int) -> bytes:
    return b"error: cannot read input: " + os.strerror(cause).encode() + b"\n"


def run(binary, stdin, stderr=subprocess.PIPE, close_stdin=False):
    def prepare():
        if close_stdin:
            os.close(0)
    return subprocess.run([binary], stdin=stdin, stdout=subprocess.PIPE, stderr=stderr,
                          preexec_fn=prepare, timeout=WAIT)


def nonblocking_pipe(data: bytes):
    """A pipe holding data whose writing end stays open, read without waiting:
    once data is read, a read fails with EAGAIN instead of waiting."""
    reading, writing = os.pipe()
    os.write(writing, data)
    os.set_blocking(reading, False)
    return reading, writing


# Whole lines, then the start of one that never gets its newline.
CUT_SCRIPT = b"+ 1 12 123\n- 12"


def connection(data: bytes, reset: bool):
    """The shell's end of a local stream connection that holds data and is
    then closed by the other end. With reset, the other end is closed while
    bytes sent to it lie unread, so that the shell's read after data fails
    with ECONNRESET; otherwise the shell reads data, then the end of input."""
    shells, ours = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    ours.sendall(data)
    if reset:
        shells.sendall(b"never read")
    ours.close()
    return shells


def main():
    binary = sys.argv[1]
    failures = []
    checked = []

    def check(name, result, want_stdout, want_stderr):
        checked.append(name)
        ok = result.returncode == 1 and result.stdout == want_stdout and result.stderr == want_stderr
        print(("ok   " if ok else "FAIL ") + name)
        if not ok:
            failures.append(name)
            print(f"    status {result.returncode}, stdout {result.stdout[-80:]!r}, stderr {result.stderr!r}")

    started = model.BANNER + model.PROMPT  # what a run that reads nothing prints

    directory = os.open("/", os.O_RDONLY)
    try:
        check("a directory as standard input", run(binary, directory), started, error_line(errno.EISDIR))
        os.lseek(directory, 0, os.SEEK_SET)
        merged = run(binary, directory, stderr=subprocess.STDOUT)
        check("the error line comes after the last prompt", merged, started + error_line(errno.EISDIR), None)
    finally:
        os.close(directory)

    check("a closed standard input", run(binary, subprocess.DEVNULL, close_stdin=True), started,
          error_line(errno.EBADF))

    for name, data in (("an empty non-blocking pipe: nothing can be read", b""),
                       ("a non-blocking pipe: the lines before the failure run", SCRIPT)):
        reading, writing = nonblocking_pipe(data)
        try:
            result = run(binary, reading)
        finally:
            os.close(reading)
            os.close(writing)
        check(name, result, model.expected_output(data, False), error_line(errno.EAGAIN))

    shells = connection(CUT_SCRIPT, reset=True)
    try:
        result = run(binary, shells.fileno())
    finally:
        shells.close()
    check("a connection reset in the middle of a line: the piece is not run", result,
          model.expected_output(b"+ 1 12 123\n", False), error_line(errno.ECONNRESET))

    shells = connection(CUT_SCRIPT, reset=False)
    try:
        result = run(binary, shells.fileno())
    finally:
        shells.close()
    checked.append("a last line without a newline at the end of input runs")
    ok = result.returncode == 0 and result.stdout == model.expected_output(CUT_SCRIPT, False) \
        and b"Deleted 12" in result.stdout and result.stderr == b""
    print(("ok   " if ok else "FAIL ") + checked[-1])
    if not ok:
        failures.append(checked[-1])
        print(f"    status {result.returncode}, stdout {result.stdout[-80:]!r}, stderr {result.stderr!r}")

    print(f"{len(checked) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
