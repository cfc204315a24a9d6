#!/usr/bin/env python3
"""Runs every transcript case in a folder through the real binary.

A case is a group of files sharing one name:
  NAME.in      the bytes piped into standard input (required)
  NAME.out     the expected standard output, byte for byte (required)
  NAME.args    program arguments, one per line (default: none)
  NAME.status  the expected exit status (default: 0)
  NAME.err     the expected standard error, byte for byte (default: empty)

Usage: run_transcripts.py BINARY CASE_DIR [NAME...]
Exits 0 when every case matches; otherwise prints a readable diff per case.
"""
import difflib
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


def run_case(binary: str, case: pathlib.Path) -> list[str]:
    """Returns the failures of one case, empty when it passes."""
    def optional(suffix: str):
        path = case.with_suffix(suffix)
        return path.read_bytes() if path.exists() else None

    args_file = optional(".args")
    args = args_file.decode().splitlines() if args_file else []
    status_file = optional(".status")
    want_status = int(status_file.decode().strip()) if status_file else 0
    want_out = case.with_suffix(".out").read_bytes()
    want_err = optional(".err") or b""

    try:
        done = subprocess.run([binary, *args], input=case.with_suffix(".in").read_bytes(),
                              capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return ["timed out after 60 s"]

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
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    binary, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    names = sys.argv[3:] or sorted(p.stem for p in folder.glob("*.in"))
    if not names:
        print(f"no cases in {folder}", file=sys.stderr)
        return 2
    failed = 0
    for name in names:
        failures = run_case(binary, folder / name)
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
