#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Sorts the samples of a perf profile of the shell into the parts of a run.

    perf script -F ip,sym,srcline --inline -i perf.data | perf_w1.py SRC_DIR

Every sample is a call chain, leaf first; each frame is a symbol line and a
source line. A sample belongs to the project function of the first frame (from
the leaf) that lies in src/shell.cpp or src/bst.cpp, found from the source
line's number (inlined code keeps its own lines), and to what the C library
was doing under it: allocating, reading or writing. The parts:

  line reading     getCommand, the line reader (src/line_input.cpp) and the
                   reads under them
  token splitting  tokenize and freeTokens, but for their malloc and free
  value checking   parseValue
  allocation       malloc, free and realloc under the shell (the token lists)
  message printing the prompt, the result lines and the stdio writes under them
  loop, dispatch   the rest of main and the handlers' own code
  tree operations  everything under the tree module, its node malloc and free
                   shown apart
  start and exit   the loader, before main and after it
"""

import os
import re
import sys
from collections import Counter

ALLOC = re.compile(r"malloc|free|realloc|calloc|tcache|sysmalloc|sbrk|brk|checked_request2size|alloc_perturb")
WRITE = re.compile(r"fwrite|fputs|fputc|putc|printf|vfprintf|xsputn|overflow|fflush|_IO_do_write|new_do_write|"
                   r"_IO_file_write|libc_write|__write")
READ = re.compile(r"fgets|getline|underflow|_IO_file_read|libc_read|__read")


def function_ranges(path):
    """(first line, last line, name) of every top-level function in a file."""
    ranges = []
    start = name = None
    pattern = re.compile(r"^[A-Za-z].*?\b([A-Za-z_][A-Za-z_0-9]*)\(.*\)\s*(const\s*)?\{\s*$")
    one_line = re.compile(r"^[A-Za-z].*?\b([A-Za-z_][A-Za-z_0-9]*)\(.*\)\s*\{.*\}\s*$")
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if start is None:
                m = one_line.match(line)
                if m:
                    ranges.append((number, number, m.group(1)))
                    continue
                m = pattern.match(line)
                if m:
                    start, name = number, m.group(1)
            elif line.startswith("}"):
                ranges.append((start, number, name))
                start = None
    return ranges


def main():
    src = sys.argv[1]
    sources = [f for f in ("shell.cpp", "line_input.cpp", "bst.cpp") if os.path.exists(f"{src}/{f}")]
    ranges = {f: function_ranges(f"{src}/{f}") for f in sources}

    def project_function(file, number):
        for first, last, name in ranges[file]:
            if first <= number <= last:
                return name
        return "?"

    counts = Counter()
    detail = Counter()
    text = sys.stdin.read()
    for block in text.split("\n\n"):
        lines = [l for l in block.split("\n") if l.strip()]
        if not lines:
            continue
        frames = []  # (symbol, file, line)
        for i in range(0, len(lines) - 1, 2):
            symbol_line = lines[i].split(None, 1)
            symbol = symbol_line[1] if len(symbol_line) > 1 else "?"
            source = lines[i + 1].strip().split(" ")[0]
            file, _, number = source.rpartition(":")
            frames.append((symbol, file, int(number) if number.isdigit() else 0))
        libc = []
        owner = None
        for symbol, file, number in frames:
            if file in ranges:
                owner = (file, project_function(file, number))
                break
            libc.append(symbol)
        libc_text = " ".join(libc)
        if owner is None:
            part = "start and exit"
        elif owner[0] == "bst.cpp":
            part = "tree: node malloc and free" if ALLOC.search(libc_text) else "tree operations"
        elif ALLOC.search(libc_text):
            part = "allocation"
        elif WRITE.search(libc_text) or owner[1] in ("showValueLine", "showCmdHelp", "showTraversal",
                                                      "showWelcomeMessage", "flushIfMissing"):
            part = "message printing"
        elif READ.search(libc_text) or owner[0] == "line_input.cpp" or owner[1] in ("getCommand",):
            part = "line reading"
        elif owner[1] in ("tokenize", "freeTokens"):
            part = "token splitting"
        elif owner[1] == "parseValue":
            part = "value checking"
        else:
            part = "loop, dispatch"
        counts[part] += 1
        leaf = frames[0][0] if frames else "?"
        detail[(part, owner[1] if owner else "-", leaf)] += 1

    total = sum(counts.values())
    print(f"{total} samples")
    order = ["line reading", "token splitting", "value checking", "allocation", "message printing",
             "loop, dispatch", "tree operations", "tree: node malloc and free", "start and exit"]
    overhead = sum(counts[p] for p in order[:5])
    print("| Part | Samples | Share |")
    print("|---|---:|---:|")
    for part in order:
        print(f"| {part} | {counts[part]} | {100 * counts[part] / total:.1f} % |")
    print(f"| **reading, splitting, checking, allocation, printing** | {overhead} | "
          f"**{100 * overhead / total:.1f} %** |")
    tree = counts["tree operations"] + counts["tree: node malloc and free"]
    print(f"| **tree operations with their node malloc and free** | {tree} | **{100 * tree / total:.1f} %** |")
    print()
    print("Hottest (part, project function, leaf symbol):")
    for (part, function, leaf), n in detail.most_common(30):
        print(f"  {100 * n / total:5.1f} %  {part:28} {function:18} {leaf}")


if __name__ == "__main__":
    main()
