#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs every transcript case in a folder through the real binary.

A case is a group of files sharing one name:
  NAME.in      the bytes piped into standard input (required)
  NAME.out     the expected standard output, byte for byte (required)
  NAME.args    program arguments, one per line (default: none)
  NAME.status  the expected exit status (default: 0)
  NAME.err     the expected standard error, byte for byte (default: empty)
In .out and .err, @PROGRAM@ stands for the binary's path as it was invoked.

Usage: run_transcripts.py [--input-suffix .in] [--wrap "CMD ARGS"] BINARY CASE_DIR [NAME...]
  --input-suffix  the suffix of the input files (default .in), e.g. .txt
  --wrap          a command line to run the binary under, e.g. "valgrind -q"
Exits 0 when every case matches; otherwise prints a readable diff per case.
"""
import argparse
import difflib
import shlex
import pathlib
import subprocess
import sys


def readable(data: bytes) -> list[str]:
    """Lines with every byte that is hard to see spelled out."""
    text = data.decode("latin-1")
    lines = text.split("\n")
    shown = []
    for i, line in enumerate(lines):
        last = i == len(lines) - 1
        if last and line == "":
            break
        line = (line.replace("\\", "\\\\").replace("\r", "\\r").replace("\0", "\\0")
                .replace("\t", "\\t").replace("\v", "\\v").replace("\f", "\\f"))
        # A trailing blank matters, so mark where each line ends.
        shown.append(line + ("$" if not last else "  [no newline at end]"))
    return shown


def run_case(command: list[str], case: pathlib.Path, input_suffix: str) -> list[str]:
    """Returns the failures of one case, empty when it passes."""
    def optional(suffix: str):
        path = case.with_suffix(suffix)
        return path.read_bytes() if path.exists() else None

    args_file = optional(".args")
    args = args_file.decode().splitlines() if args_file else []
    status_file = optional(".status")
    want_status = int(status_file.decode().strip()) if status_file else 0
    program = command[-1].encode()
    want_out = case.with_suffix(".out").read_bytes().replace(b"@PROGRAM@", program)
    want_err = (optional(".err") or b"").replace(b"@PROGRAM@", program)

    try:
        done = subprocess.run([*command, *args], input=case.with_suffix(input_suffix).read_bytes(),
                              capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        return ["timed out after 300 s"]

    failures = []
    for stream, want, got in (("stdout", want_out, done.stdout), ("stderr", want_err, done.stderr)):
        if want != got:
            diff = difflib.unified_diff(readable(want), readable(got), "expected " + stream,
                                        "actual " + stream, lineterm="", n=2)
            failures.append("\n".join(list(diff)[:80]))
    if done.returncode != want_status:
        failures.append(f"exit status {done.returncode}, expected {want_status}")
    return failures


def main() -> int:
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--input-suffix", default=".in")
    parser.add_argument("--wrap", default="")
    parser.add_argument("binary")
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("names", nargs="*")
    options = parser.parse_args()
    command = [*shlex.split(options.wrap), options.binary]
    folder = options.folder
    names = options.names or sorted(p.stem for p in folder.glob("*" + options.input_suffix))
    if not names:
        print(f"no cases in {folder}", file=sys.stderr)
        return 2
    failed = 0
    for name in names:
        failures = run_case(command, folder / name, options.input_suffix)
        if failures:
            failed += 1
            print(f"FAIL {name}")
            for failure in failures:
                print("    " + failure.replace("\n", "\n    "))
        else:
            print(f"ok   {name}")
    print(f"{len(names) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
