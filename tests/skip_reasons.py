#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Run by ctest after the tests (CTEST_CUSTOM_POST_TEST, which
tests/CMakeLists.txt writes into the build folder): prints, for each test
of this run that was skipped, the line of its output that says why, so
that the reasons show in ctest's ordinary output and in a package build's
log, not only under ctest -V.

A test that skips prints "skipped: REASON" (or "WHAT skipped: REASON") on a
line of its own and exits 77; ctest marks it skipped by that line
(SKIP_REGULAR_EXPRESSION), so that its log says so. GoogleTest's own skips give their message on the line after
"FILE:LINE: Skipped".

  skip_reasons.py BUILD_FOLDER
"""

import os
import re
import sys

SKIP_MARK = "Skip regular expression found in output"
SKIP_LINE = r"[a-z ]*skipped: "  # as BST_SKIP_LINE in tests/CMakeLists.txt


def skipped_tests(log):
    """(name, reasons) for each test that the log shows skipped."""
    name, output, inside, previous = None, [], False, ""
    for line in log:
        line = line.rstrip("\n")
        heading = re.fullmatch(r"[0-9]+/[0-9]+ Test: (.*)", line)
        if inside:
            if line == "<end of output>":
                inside = False
            else:
                output.append(line)
        elif line.startswith("Output:") and name is not None:
            output, inside = [], True
        elif heading:
            name = heading.group(1)
        elif line.startswith(SKIP_MARK) and previous == "Test Pass Reason:" and name is not None:
            reasons = [text[re.match(SKIP_LINE, text).end():] for text in output if re.match(SKIP_LINE, text)]
            if not reasons:
                reasons = [after for before, after in zip(output, output[1:]) if before.endswith(": Skipped")]
            yield name, reasons or ["(it gave no reason)"]
            name = None
        previous = line


def main():
    temporary = os.path.join(sys.argv[1], "Testing", "Temporary")
    # While ctest runs, this run's log is LastTest.log.tmp; it becomes
    # LastTest.log when ctest ends.
    for log_name in ("LastTest.log.tmp", "LastTest.log"):
        path = os.path.join(temporary, log_name)
        if os.path.exists(path):
            break
    else:
        return
    with open(path, encoding="utf-8", errors="replace") as log:
        skipped = sorted(skipped_tests(log))
    if skipped:
        print("Why they were skipped:")
        for name, reasons in skipped:
            for reason in reasons:
                print(f"  {name}: {reason}")


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # a report only: it must never fail the run
        print(f"(the reasons for skipped tests could not be read: {error})")
    sys.exit(0)
