#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a user might pick instead of the shell, for W1: a Python dict of the
values held, sorted() for the in-order traversal. It answers W1's commands
("+", "f", "-", "s", "h", "I", "q") with the shell's very bytes, and keeps no
tree: "h" is answered only for an empty dict (-1) or one value (0), which is
all that W1 asks, and anything else stops it. Not the program; make bench
times it against the shell on W1.

    dict_shell.py < w1.txt
"""

import re
import sys

VALUE = re.compile(r"[+-]?[0-9]+\Z")
INT_MIN, INT_MAX = -(1 << 31), (1 << 31) - 1


def value(word):
    if VALUE.match(word) is None or not INT_MIN <= int(word) <= INT_MAX:
        sys.exit(f"dict_shell.py: a value W1 does not have: {word!r}")
    return int(word)


def main():
    out = ["Interactive BST Tester\nEnter ? to see the list of commands.\n"]
    held = {}
    for line in sys.stdin:
        out.append("> ")
        words = line.split()
        if not words:
            continue
        command, args = words[0], words[1:]
        if command == "+":
            values = [value(w) for w in args]
            for v in values:
                held[v] = None
                out.append(f"Inserted {v}\n")
        elif command == "f":
            v = value(args[0])
            out.append(f"{v} is in the BST\n" if v in held else f"{v} is not in the BST\n")
        elif command == "-":
            v = value(args[0])
            held.pop(v, None)
            out.append(f"Deleted {v}\n")
        elif command == "s":
            out.append(f"The BST contains {len(held)} {'node' if len(held) == 1 else 'nodes'}\n")
        elif command == "h" and len(held) <= 1:
            out.append(f"The height of the BST is {len(held) - 1}\n")
        elif command == "I":
            out.append("In-order traversal: " + "".join(f"{v} " for v in sorted(held)) + "\n")
        elif command == "q":
            break
        else:
            sys.exit(f"dict_shell.py: a command W1 does not have: {line!r}")
        if len(out) >= 4096:
            sys.stdout.write("".join(out))
            out.clear()
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
