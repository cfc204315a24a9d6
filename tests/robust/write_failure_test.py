#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Output that cannot be written: the run stops, says why once on standard
error and ends with status 1; with SIGPIPE at its default the process ends by
the signal, as any filter does. Every wait is bounded. Each case runs plain
and in teaching mode (--teach), whose narration fills the buffers sooner.

Usage: write_failure_test.py BINARY
"""
import os
import signal
import subprocess
import sys
import threading

WAIT = 20.0  # seconds any one run may take
SCRIPT = b"+ 5 3 8\np\ns\nI\n" * 2000  # about 120 KB of answers: more than one buffer


def error_line(cause: str) -> bytes:
    return b"error: cannot write output: " + cause.encode() + b"\n"


def run_into(binary, stdout, sigpipe=signal.SIG_DFL, close_stdout=False):
    def prepare():
        signal.signal(signal.SIGPIPE, sigpipe)
        if close_stdout:
            os.close(1)
    return subprocess.run(binary, input=SCRIPT, stdout=stdout, stderr=subprocess.PIPE,
                          preexec_fn=prepare, timeout=WAIT)


def level_order(lo, hi):
    """lo..hi in the breadth-first order of range middles: a balanced tree."""
    order, ranges = [], [(lo, hi)]
    while ranges:
        a, b = ranges.pop(0)
        if a <= b:
            middle = (a + b) // 2
            order.append(middle)
            ranges += [(a, middle - 1), (middle + 1, b)]
    return order


# A balanced tree of 1023 values, whose drawing (2 MB) fills a pipe many
# times over, then drawings for ever; the reader goes away after 300 KB, in
# the middle of the first: the drawing's writes fail, not the answers'.
DRAWING_HEAD = b"".join(b"+ " + b" ".join(str(v).encode() for v in level_order(1, 1023)[i:i + 100]) + b"\n"
                        for i in range(0, 1023, 100))


def endless_into_early_closing_reader(binary, sigpipe, head=b"", line=b"+ 1\n", take=1):
    """Feeds head, then line for ever, reads take bytes of the output and
    closes the pipe: the shell must notice and end by itself."""
    def prepare():
        signal.signal(signal.SIGPIPE, sigpipe)
    child = subprocess.Popen(binary, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=prepare)

    def feed():
        try:
            child.stdin.write(head)
            while True:
                child.stdin.write(line * 1000)
        except (BrokenPipeError, ValueError, OSError):
            pass
    threading.Thread(target=feed, daemon=True).start()
    child.stdout.read(take)
    child.stdout.close()
    try:
        status = child.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        return None, b""
    return status, child.stderr.read()


def main():
    failures = []
    checked = []
    for args in ([], ["--teach"]):
        check_all([sys.argv[1], *args], " (teaching)" if args else "", failures, checked)
    print(f"{len(checked) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


def check_all(binary, mode, failures, checked):

    def check(name, ok, detail):
        name += mode
        checked.append(name)
        print(("ok   " if ok else "FAIL ") + name)
        if not ok:
            failures.append(name)
            print("    " + detail)

    with open("/dev/full", "wb") as full:
        result = run_into(binary, full)
    check("a full disk gives status 1 and one error line",
          result.returncode == 1 and result.stderr == error_line(os.strerror(28)),
          f"status {result.returncode}, stderr {result.stderr!r}")

    result = run_into(binary, subprocess.DEVNULL, close_stdout=True)
    check("a closed standard output gives status 1 and one error line",
          result.returncode == 1 and result.stderr == error_line(os.strerror(9)),
          f"status {result.returncode}, stderr {result.stderr!r}")

    status, stderr = endless_into_early_closing_reader(binary, signal.SIG_IGN)
    check("with SIGPIPE ignored, a reader that goes away ends the run with status 1",
          status == 1 and stderr == error_line(os.strerror(32)),
          f"status {status} (None: still running after {WAIT} s), stderr {stderr!r}")

    status, stderr = endless_into_early_closing_reader(binary, signal.SIG_DFL)
    check("with SIGPIPE at its default, a reader that goes away ends the run by the signal",
          status == -signal.SIGPIPE and stderr == b"",
          f"status {status}, stderr {stderr!r}")

    for sigpipe, expected, said in ((signal.SIG_IGN, (1, error_line(os.strerror(32))), "status 1 and one error line"),
                                    (signal.SIG_DFL, (-signal.SIGPIPE, b""), "the signal")):
        result = endless_into_early_closing_reader(binary, sigpipe, DRAWING_HEAD, b"p\n", 300_000)
        check(f"a reader that goes away in the middle of drawings ends the run by {said}",
              result == expected, f"status {result[0]}, stderr {result[1]!r}")

    with open(os.devnull, "wb") as sink:
        result = run_into(binary, sink)
    check("output that can be written still ends with status 0 and nothing on standard error",
          result.returncode == 0 and result.stderr == b"", f"status {result.returncode}, stderr {result.stderr!r}")


if __name__ == "__main__":
    sys.exit(main())
