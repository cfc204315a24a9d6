# SPDX-License-Identifier: MIT
"""The one model of the shell, shared by every Python test.

It knows what the shell answers to any input, byte for byte: how the input is
cut into command lines (1023 characters per read, a NUL byte ending a line),
how a line is split into words, the value check, every message, the banner
and the help listing, and the tree itself with the rules this program keeps
(plain leaf insertion keeping a value once, delete by in-order successor,
prune keeping relative places, height in edges), down to the drawing of "p".

Nothing here is read from the program: it is written from the command
language's rules, so that comparing the two finds faults in either.

As a program it prints the shell's expected standard output for the input
on standard input, e.g. to write a transcript's .out file:
    python3 tests/shell_model.py [-e] < tests/transcripts/x.in > tests/transcripts/x.out
"""
import sys

INT_MIN = -(1 << 31)
INT_MAX = (1 << 31) - 1
READ_LIMIT = 1023  # characters one read takes

BANNER = b"Interactive BST Tester\nEnter ? to see the list of commands.\n"
PROMPT = b"> "

# code, argHint, helpMsg: the help listing's rows in table order.
COMMANDS = [
    (b"+", b"<num>...", b"insert values in the given order"),
    (b"-", b"<num>", b"delete a value"),
    (b"f", b"<num>", b"check if a value is in the BST"),
    (b"p", b"", b"print the BST"),
    (b"s", b"", b"get the size of the BST"),
    (b"h", b"", b"get the height of the BST"),
    (b"r", b"<lo> <hi>", b"remove values outside of [lo, hi]"),
    (b"I", b"", b"print the in-order traversal of the BST"),
    (b"P", b"", b"print the pre-order traversal of the BST"),
    (b"O", b"", b"print the post-order traversal of the BST"),
    (b"?", b"", b"show this message"),
    (b"q", b"", b"quit"),
]
HINTS = {code: hint for code, hint, _ in COMMANDS}
HELP = b"Commands:\n" + b"".join(b"%5s %-18s %s\n" % row for row in COMMANDS) + b"\n"

TITLES = {b"I": b"In-order traversal: ", b"P": b"Pre-order traversal: ", b"O": b"Post-order traversal: "}
MAX_DRAW_HEIGHT = 1000  # rows the drawing's layout looks at
WARNING = b"(Tree is taller than 1000; may be drawn incorrectly.)\n"

# The walks below recurse along the tree's depth; a tree can be as deep as it is large.
sys.setrecursionlimit(100_000)


def usage_line(code: bytes) -> bytes:
    return b"Usage: %s %s\n" % (code, HINTS[code])


# ---- Reading and splitting -------------------------------------------------


def command_lines(data: bytes):
    """Yields every line the loop sees, as it sees it: one read of at most
    1023 characters up to and including a newline, cut at its first NUL byte,
    with a newline put back where the read ended without one."""
    pos = 0
    while pos < len(data):
        newline = data.find(b"\n", pos, pos + READ_LIMIT)
        end = newline + 1 if newline >= 0 else min(pos + READ_LIMIT, len(data))
        line = data[pos:end].split(b"\0", 1)[0]
        pos = end
        if line and not line.endswith(b"\n"):
            line += b"\n"
        yield line


def split_words(line: bytes) -> list[bytes]:
    """The words of a line: blanks, tabs and newlines are the only separators."""
    return [word for word in line.replace(b"\t", b" ").replace(b"\n", b" ").split(b" ") if word]


def parse_value(token: bytes):
    """The value a token names, or None when it fails the value check: leading
    white space, an optional sign, decimal digits naming an int, and nothing
    after them."""
    body = token.lstrip(b" \t\n\r\v\f")
    digits = body[1:] if body[:1] in (b"+", b"-") else body
    if not digits or not all(0x30 <= c <= 0x39 for c in digits):
        return None
    value = int(body)
    return value if INT_MIN <= value <= INT_MAX else None


# ---- The tree ----------------------------------------------------------------


class Node:
    __slots__ = ("value", "left", "right")

    def __init__(self, value, left=None, right=None):
        self.value, self.left, self.right = value, left, right


def insert(root, value):
    """Plain leaf insertion; a value already held is kept once."""
    if root is None:
        return Node(value)
    node = root
    while node.value != value:
        side = "left" if value < node.value else "right"
        child = getattr(node, side)
        if child is None:
            setattr(node, side, Node(value))
            break
        node = child
    return root


def tree_of(values):
    """The tree that inserting values in this order into an empty one makes."""
    root = None
    for value in values:
        root = insert(root, value)
    return root


def delete(root, value):
    """A node with two children gives its place to its in-order successor,
    whose own right subtree moves up into the successor's old place."""
    parent, node = None, root
    while node is not None and node.value != value:
        parent, node = node, (node.left if value < node.value else node.right)
    if node is None:
        return root
    if node.left is None or node.right is None:
        replacement = node.left if node.right is None else node.right
    else:
        successor_parent, successor = node, node.right
        while successor.left is not None:
            successor_parent, successor = successor, successor.left
        if successor_parent is not node:
            successor_parent.left = successor.right
            successor.right = node.right
        successor.left = node.left
        replacement = successor
    if parent is None:
        return replacement
    if parent.left is node:
        parent.left = replacement
    else:
        parent.right = replacement
    return root


def prune(node, lo, hi):
    """Keeps the values in [lo, hi], each kept node under its nearest kept
    ancestor: a node below lo gives its place to its pruned right subtree, one
    above hi to its pruned left subtree."""
    if node is None:
        return None
    if node.value < lo:
        return prune(node.right, lo, hi)
    if node.value > hi:
        return prune(node.left, lo, hi)
    node.left = prune(node.left, lo, hi)
    node.right = prune(node.right, lo, hi)
    return node


def traversal(root, order):
    """The values in "pre", "in" or "post" order."""
    values = []

    def visit(node):
        if node is None:
            return
        if order == "pre":
            values.append(node.value)
        visit(node.left)
        if order == "in":
            values.append(node.value)
        visit(node.right)
        if order == "post":
            values.append(node.value)

    visit(root)
    return values


def pre_order(root):
    return traversal(root, "pre")


def in_order(root):
    return traversal(root, "in")


def post_order(root):
    return traversal(root, "post")


def height(node):
    """Edges on the longest path: -1 for the empty tree."""
    return -1 if node is None else 1 + max(height(node.left), height(node.right))


def from_pre_order(values):
    """The one search tree with this pre-order, or False when no search tree
    has it (a repeated value, or a value on the wrong side of an ancestor)."""
    root = tree_of(values)
    return root if pre_order(root) == list(values) else False


# ---- The drawing -------------------------------------------------------------
#
# Every label is centred on a column; columns count from the centre of the
# subtree's root, rows from its label row. A node with edge length e has its
# children e + 1 rows down and e + 1 columns to either side, and e rows of
# "/" and "\" between, the i-th of them i columns off its centre. A label of
# L characters starts (L - 1) // 2 columns left of its centre for a left
# child, L // 2 for a right child or the root.
#
# Sibling subtrees stand as close as keeps GAP blank columns between them in
# every row both fill, judged on their first 1000 rows only, and their roots
# are never closer than 4 columns; one column less when a child is a leaf
# and more than 4 were needed. So each subtree's outline is measured: for
# each of its first 1000 rows, the first column of a label or "/" in it and
# the last column of a label or "\". An edge counts only on its own side: a
# "/" never holds a right neighbour off, nor a "\" a left one.

GAP = 3
NOWHERE = float("inf")  # first column of a row without label or "/"; -NOWHERE, last without label or "\"


class Box:
    """A node's part of the drawing: its label, which side of its parent it
    hangs on, its children's boxes, its edge length and the number of rows
    its subtree fills."""
    __slots__ = ("label", "side", "left", "right", "edge", "height")


def label_span(box):
    """The first and last column of a box's label centred on column 0."""
    first = -((len(box.label) - (1 if box.side == "left" else 0)) // 2)
    return first, first + len(box.label) - 1


def beside(a, b):
    """The outline of two outlines put together: row by row, the first and
    last column of both where both fill the row, else of the one that does."""
    both = [(min(x[0], y[0]), max(x[1], y[1])) for x, y in zip(a, b)]
    return both + (a if len(a) > len(b) else b)[len(both):]


def shifted(outline, columns):
    return [(first + columns, last + columns) for first, last in outline]


def edge_length(left, left_outline, right, right_outline):
    if left is None and right is None:
        return 0
    distance = 4  # between the children's centres
    if left is not None and right is not None:
        for (_, last), (first, _) in zip(left_outline, right_outline):
            distance = max(distance, last + GAP + 1 - first)
    if distance > 4 and any(child is not None and child.height == 1 for child in (left, right)):
        distance -= 1
    return (distance + 1) // 2 - 1


def lay_out(node, side="root"):
    """The box of node's subtree and its outline (a (first, last) pair of
    columns for each of its first 1000 rows); (None, []) for no node."""
    if node is None:
        return None, []
    box = Box()
    box.label, box.side = b"%d" % node.value, side
    box.left, left_outline = lay_out(node.left, "left")
    box.right, right_outline = lay_out(node.right, "right")
    box.edge = edge_length(box.left, left_outline, box.right, right_outline)
    step = box.edge + 1
    box.height = max([1] + [child.height + step for child in (box.left, box.right) if child is not None])
    outline = [label_span(box)]
    for i in range(1, box.edge + 1):  # "/" at -i, "\" at i
        outline.append((-i if box.left is not None else NOWHERE, i if box.right is not None else -NOWHERE))
    outline += beside(shifted(left_outline, -step), shifted(right_outline, step))
    return box, outline[:MAX_DRAW_HEIGHT]


def draw(root) -> bytes:
    """The rows of "p" for the tree, and the warning under 1000 rows or more.
    The root's centre goes where the leftmost item of the first 1000 rows
    lands in column 0; an item further left deeper down starts in column 0."""
    if root is None:
        return b""
    top, outline = lay_out(root)
    rows = [[] for _ in range(top.height)]  # (column, text) items of each row, left to right

    def place(box, x, y):
        rows[y].append((x + label_span(box)[0], box.label))
        for i in range(1, box.edge + 1):
            if box.left is not None:
                rows[y + i].append((x - i, b"/"))
            if box.right is not None:
                rows[y + i].append((x + i, b"\\"))
        step = box.edge + 1
        if box.left is not None:
            place(box.left, x - step, y + step)
        if box.right is not None:
            place(box.right, x + step, y + step)

    place(top, -min(0, *(first for first, _ in outline)), 0)
    out = []
    for items in rows:
        column = 0
        for x, text in items:  # an item whose column is taken follows directly
            out.append(b" " * max(0, x - column) + text)
            column = max(x, column) + len(text)
        out.append(b"\n")
    if top.height >= MAX_DRAW_HEIGHT:
        out.append(WARNING)
    return b"".join(out)


# ---- The shell ---------------------------------------------------------------


class Shell:
    """The shell's state and answers, one command line at a time."""

    def __init__(self, echo=False):
        self.echo = echo
        self.root = None
        self.held = set()  # the values of the tree, kept beside it for speed
        self.done = False

    def values(self):
        return sorted(self.held)

    def answer(self, line: bytes) -> bytes:
        """What the shell prints after the prompt for one command line."""
        out = line if self.echo else b""
        words = split_words(line)
        if not words:
            return out
        code, args = words[0], words[1:]
        if code == b"?":
            return out + HELP
        if code == b"q":
            self.done = True
            return out
        if code not in HINTS:
            return out + b"Unknown command '%s'\n" % code
        return out + self.run(code, args)

    def run(self, code, args) -> bytes:
        counts = {b"+": None, b"-": 1, b"f": 1, b"r": 2}
        wanted = counts.get(code, 0)
        if (wanted is None and not args) or (wanted is not None and len(args) != wanted):
            return usage_line(code)
        values = []
        for arg in args:
            value = parse_value(arg)
            if value is None:
                return b"Error: Invalid value '%s'\n" % arg
            values.append(value)
        if code == b"+":
            out = b""
            for value in values:
                self.root = insert(self.root, value)
                self.held.add(value)
                out += b"Inserted %d\n" % value
            return out
        if code == b"-":
            self.root = delete(self.root, values[0])
            self.held.discard(values[0])
            return b"Deleted %d\n" % values[0]
        if code == b"f":
            held = values[0] in self.held
            return b"%d is%s in the BST\n" % (values[0], b"" if held else b" not")
        if code == b"r":
            self.root = prune(self.root, *values)
            self.held = {v for v in self.held if values[0] <= v <= values[1]}
            return b"Pruned values outside of [%d, %d]\n" % tuple(values)
        if code == b"s":
            size = len(self.held)
            return b"The BST contains %d %s\n" % (size, b"node" if size == 1 else b"nodes")
        if code == b"h":
            return b"The height of the BST is %d\n" % height(self.root)
        if code == b"p":
            return draw(self.root)
        order = {b"I": "in", b"P": "pre", b"O": "post"}[code]
        return TITLES[code] + b"".join(b"%d " % v for v in traversal(self.root, order)) + b"\n"


def transcript(data: bytes, echo=False):
    """The shell's whole run on this input as a list of (line, answer) turns,
    each answer being what follows that line's prompt; the last turn's line is
    None when the input ran out (its prompt is the output's last two bytes)."""
    shell = Shell(echo)
    turns = []
    for line in command_lines(data):
        turns.append((line, shell.answer(line)))
        if shell.done:
            return turns
    turns.append((None, b""))
    return turns


def expected_output(data: bytes, echo=False) -> bytes:
    return BANNER + b"".join(PROMPT + answer for _, answer in transcript(data, echo))


if __name__ == "__main__":
    sys.stdout.buffer.write(expected_output(sys.stdin.buffer.read(), echo=sys.argv[1:] == ["-e"]))
