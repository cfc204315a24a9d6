#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Input that cannot be read (a directory, a closed descriptor, a
non-blocking pipe with nothing in it): the run ends as at the end of input,
its standard output unchanged, then says why once on standard error and ends
with status 1. Every wait is bounded.

Usage: read_failure_test.py BINARY
"""
import errno
import os
import pathlib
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

    print(f"{len(checked) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
