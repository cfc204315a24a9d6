#!/usr/bin/env python3
"""A plain model of the tree drawing, written to be read rather than to be fast.

It follows the drawing's algorithms step by step: a layout record per node,
edge lengths measured through the left and right profiles (1000 rows, with
1 << 20 standing for an empty row), the leftmost column of the first 1000
rows, and every row printed by a fresh walk from the root. Labels hold the
full decimal text of every int (1 to 11 characters). Values go into a plain
binary search tree by leaf insertion, a value already held being kept once.

As a program it reads a script of "+" and "p" lines (and "r" lines that
empty the tree) on standard input and prints the shell's expected standard
output for it (banner, prompts, result lines and drawings), e.g. to write a
transcript's .out file:
    draw_model.py < tests/transcripts/draw_x.in > tests/transcripts/draw_x.out
"""
import sys

MAX_DRAW_HEIGHT = 1000
PROFILE_FAR = 1 << 20
GAP = 3
INT_MIN = -(1 << 31)
INT_MAX = (1 << 31) - 1

BANNER = "Interactive BST Tester\nEnter ? to see the list of commands.\n"
PROMPT = "> "
WARNING = "(Tree is taller than %d; may be drawn incorrectly.)\n" % MAX_DRAW_HEIGHT

# The walks below recurse along the tree's depth, as the algorithms do.
sys.setrecursionlimit(1_000_000)


# ---- The tree ---------------------------------------------------------------

class Node:
    __slots__ = ("value", "left", "right")

    def __init__(self, value):
        self.value = value
        self.left = None
        self.right = None


def bst_insert(root, value):
    """Returns the root after a leaf insertion; a value already held stays once."""
    assert INT_MIN <= value <= INT_MAX
    fresh = Node(value)
    if root is None:
        return fresh
    current = root
    while True:
        if value < current.value:
            if current.left is None:
                current.left = fresh
                return root
            current = current.left
        elif value > current.value:
            if current.right is None:
                current.right = fresh
                return root
            current = current.right
        else:
            return root


def tree_of(values):
    root = None
    for value in values:
        root = bst_insert(root, value)
    return root


def pre_order(root):
    values, pending = [], [root] if root is not None else []
    while pending:
        node = pending.pop()
        values.append(node.value)
        if node.right is not None:
            pending.append(node.right)
        if node.left is not None:
            pending.append(node.left)
    return values


# ---- Layout -----------------------------------------------------------------

class AsciiNode:
    __slots__ = ("left", "right", "edge_length", "height", "lablen", "parent_dir", "label")

    def __init__(self):
        self.left = None
        self.right = None
        self.edge_length = None  # unset until compute_edge_lengths
        self.height = None
        self.lablen = 0
        self.parent_dir = 0
        self.label = ""


lprofile = [0] * MAX_DRAW_HEIGHT
rprofile = [0] * MAX_DRAW_HEIGHT


def build_ascii_tree_recursive(t):
    if t is None:
        return None
    node = AsciiNode()
    node.left = build_ascii_tree_recursive(t.left)
    node.right = build_ascii_tree_recursive(t.right)
    if node.left is not None:
        node.left.parent_dir = -1
    if node.right is not None:
        node.right.parent_dir = 1
    node.label = "%d" % t.value  # the whole text: at most 11 characters
    node.lablen = len(node.label)
    assert 1 <= node.lablen <= 11
    return node


def build_ascii_tree(t):
    if t is None:
        return None
    node = build_ascii_tree_recursive(t)
    node.parent_dir = 0
    return node


def compute_lprofile(node, x, y):
    if node is None:
        return
    isleft = 1 if node.parent_dir == -1 else 0
    if y < MAX_DRAW_HEIGHT:
        lprofile[y] = min(lprofile[y], x - (node.lablen - isleft) // 2)
    if node.left is not None:
        i = 1
        while i <= node.edge_length and y + i < MAX_DRAW_HEIGHT:
            lprofile[y + i] = min(lprofile[y + i], x - i)
            i += 1
    if y + node.edge_length + 1 >= MAX_DRAW_HEIGHT:
        return  # the children's rows are all past the profiles
    compute_lprofile(node.left, x - node.edge_length - 1, y + node.edge_length + 1)
    compute_lprofile(node.right, x + node.edge_length + 1, y + node.edge_length + 1)


def compute_rprofile(node, x, y):
    if node is None:
        return
    notleft = 0 if node.parent_dir == -1 else 1
    if y < MAX_DRAW_HEIGHT:
        rprofile[y] = max(rprofile[y], x + (node.lablen - notleft) // 2)
    if node.right is not None:
        i = 1
        while i <= node.edge_length and y + i < MAX_DRAW_HEIGHT:
            rprofile[y + i] = max(rprofile[y + i], x + i)
            i += 1
    if y + node.edge_length + 1 >= MAX_DRAW_HEIGHT:
        return
    compute_rprofile(node.left, x - node.edge_length - 1, y + node.edge_length + 1)
    compute_rprofile(node.right, x + node.edge_length + 1, y + node.edge_length + 1)


def compute_edge_lengths(node):
    if node is None:
        return
    compute_edge_lengths(node.left)
    compute_edge_lengths(node.right)
    if node.left is None and node.right is None:
        node.edge_length = 0
    else:
        if node.left is None:
            hmin = 0
        else:
            for i in range(min(node.left.height, MAX_DRAW_HEIGHT)):
                rprofile[i] = -PROFILE_FAR
            compute_rprofile(node.left, 0, 0)
            hmin = node.left.height
        if node.right is None:
            hmin = 0
        else:
            for i in range(min(node.right.height, MAX_DRAW_HEIGHT)):
                lprofile[i] = PROFILE_FAR
            compute_lprofile(node.right, 0, 0)
            hmin = min(node.right.height, hmin)
        delta = 4
        i = 0
        while i < hmin and i < MAX_DRAW_HEIGHT:
            w = GAP + 1 + rprofile[i] - lprofile[i]
            delta = max(delta, w)
            i += 1
        if ((node.left is not None and node.left.height == 1)
                or (node.right is not None and node.right.height == 1)) and delta > 4:
            delta -= 1
        node.edge_length = (delta + 1) // 2 - 1
    h = 1
    if node.left is not None:
        h = max(node.left.height + node.edge_length + 1, h)
    if node.right is not None:
        h = max(node.right.height + node.edge_length + 1, h)
    node.height = h


# ---- Output -----------------------------------------------------------------

class Row:
    """One row being written: its text and the column of the next character."""

    def __init__(self):
        self.parts = []
        self.print_next = 0

    def blanks(self, count):
        written = 0
        i = 0
        while i < count:  # none at all when count is zero or negative
            self.parts.append(" ")
            written += 1
            i += 1
        self.print_next += written

    def item(self, text):
        self.parts.append(text)
        self.print_next += len(text)


def print_level(node, x, level, row):
    if node is None:
        return
    isleft = 1 if node.parent_dir == -1 else 0
    if level == 0:
        row.blanks(x - row.print_next - (node.lablen - isleft) // 2)
        row.item(node.label)
    elif level <= node.edge_length:
        if node.left is not None:
            row.blanks(x - row.print_next - level)
            row.item("/")
        if node.right is not None:
            row.blanks(x - row.print_next + level)
            row.item("\\")
    else:
        print_level(node.left, x - node.edge_length - 1, level - node.edge_length - 1, row)
        print_level(node.right, x + node.edge_length + 1, level - node.edge_length - 1, row)


def layout(t):
    """Builds and measures the layout of t; returns (root record, xmin)."""
    proot = build_ascii_tree(t)
    compute_edge_lengths(proot)
    for i in range(min(proot.height, MAX_DRAW_HEIGHT)):
        lprofile[i] = PROFILE_FAR
    compute_lprofile(proot, 0, 0)
    xmin = 0
    for i in range(min(proot.height, MAX_DRAW_HEIGHT)):
        xmin = min(xmin, lprofile[i])
    return proot, xmin


def draw_row(proot, xmin, i):
    """Row i of the drawing, without its newline, by a walk from the root."""
    row = Row()
    print_level(proot, -xmin, i, row)
    return "".join(row.parts)


def draw(t):
    """The whole text that drawing tree t writes: every row, then the warning."""
    if t is None:
        return ""
    proot, xmin = layout(t)
    lines = [draw_row(proot, xmin, i) + "\n" for i in range(proot.height)]
    if proot.height >= MAX_DRAW_HEIGHT:
        lines.append(WARNING)
    return "".join(lines)


# ---- A script of "+" and "p" lines through the shell -----------------------

def shell_output(script):
    """The shell's standard output for a script of "+ values", "p", "p ARGS"
    and "r LO HI" with LO above HI (which empties the tree) lines, blank lines
    allowed, read to its end."""
    out = [BANNER]
    root = None
    for line in script.splitlines():
        assert len(line) + 1 <= 1023, "a line this long would be read in pieces"
        out.append(PROMPT)
        words = line.split()
        if not words:
            continue
        if words[0] == "+" and len(words) >= 2:
            for word in words[1:]:
                root = bst_insert(root, int(word))
                out.append("Inserted %d\n" % int(word))
        elif words[0] == "p":
            out.append(draw(root) if len(words) == 1 else "Usage: p \n")
        elif words[0] == "r" and len(words) == 3 and int(words[1]) > int(words[2]):
            root = None  # no value lies in the range: the tree is emptied
            out.append("Pruned values outside of [%d, %d]\n" % (int(words[1]), int(words[2])))
        else:
            raise ValueError("the model knows only '+', 'p' and an emptying 'r': %r" % line)
    out.append(PROMPT)
    return "".join(out)


# ---- The worked drawings the model must reproduce -----------------------------

# Insertion order and rows, worked out by hand from the layout arithmetic.
WORKED_DRAWINGS = [
    ([5], ["5"]),
    ([5, 3], ["  5", " /", "3"]),
    ([5, 8], ["5", " \\", "  8"]),
    ([5, 3, 8], ["  5", " / \\", "3   8"]),
    ([10, 5, 15], [" 10", " / \\", "5  15"]),
    ([4, 2, 6, 1, 3, 5, 7],
     ["      4", "     / \\", "    /   \\", "   /     \\", "  2       6", " / \\     / \\",
      "1   3   5   7"]),
    ([10, -5, -20, 0, 123],
     ["     10", "     / \\", "    /   \\", "   -5   123", "  / \\", "-20  0"]),
    # Two-character labels: a left child's reaches right of its centre, a
    # right child's and the root's reach left of it.
    ([50, 20, 80, 10, 30, 60, 90],
     ["       50", "       / \\", "      /   \\", "     /     \\", "    /       \\",
      "   20       80", "  / \\       / \\", " /   \\     /   \\", "10   30   60   90"]),
    # The longest labels, whole.
    ([0, INT_MIN, INT_MAX],
     ["            0"] + [" " * (12 - i) + "/" + " " * (2 * i - 1) + "\\" for i in range(1, 7)]
     + ["-2147483648   2147483647"]),
]


def worked_drawing_failures():
    """The worked drawings that the model does not reproduce, with its rows."""
    failures = []
    for values, rows in WORKED_DRAWINGS:
        got = draw(tree_of(values))
        if got != "".join(row + "\n" for row in rows):
            failures.append("%s drawn as:\n%s" % (values, got))
    return failures


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-check"]:
        problems = worked_drawing_failures()
        print("\n".join(problems) or "the model draws every worked drawing")
        sys.exit(1 if problems else 0)
    sys.stdout.write(shell_output(sys.stdin.read()))
