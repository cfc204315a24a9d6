"""An independent model of the shell, shared by the robustness tests.

It knows what the shell answers to any input, byte for byte: how the input is
cut into command lines (1023 characters per read, a NUL byte ending a line),
how a line is split into words, the value check, every message, and the tree
itself with the choices this program made (plain leaf insertion keeping a
value once, delete by in-order successor, prune keeping relative places,
height in edges), down to the drawing of "p" with full labels.

Nothing here is read from the program: it is written from the command
language's rules, so that comparing the two finds faults in either.
"""
import sys

INT_MIN = -(1 << 31)
INT_MAX = (1 << 31) - 1
READ_LIMIT = 1023  # characters one read takes
SEPARATORS = b" \t\n"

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
HELP = (b"Commands:\n" + b"".join(b"%5s %-18s %s\n" % row for row in COMMANDS) + b"\n")

TITLES = {b"I": b"In-order traversal: ", b"P": b"Pre-order traversal: ", b"O": b"Post-order traversal: "}
WARNING = b"(Tree is taller than 1000; may be drawn incorrectly.)\n"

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
    words = []
    for piece in line.replace(b"\t", b" ").replace(b"\n", b" ").split(b" "):
        if piece:
            words.append(piece)
    return words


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
    """Keeps the values in [lo, hi]: a node below lo gives its place to its
    pruned right subtree, one above hi to its pruned left subtree."""
    if node is None:
        return None
    if node.value < lo:
        return prune(node.right, lo, hi)
    if node.value > hi:
        return prune(node.left, lo, hi)
    node.left = prune(node.left, lo, hi)
    node.right = prune(node.right, lo, hi)
    return node


def pre_order(node):
    return [] if node is None else [node.value, *pre_order(node.left), *pre_order(node.right)]


def in_order(node):
    return [] if node is None else [*in_order(node.left), node.value, *in_order(node.right)]


def post_order(node):
    return [] if node is None else [*post_order(node.left), *post_order(node.right), node.value]


def height(node):
    """Edges on the longest path: -1 for the empty tree."""
    return -1 if node is None else 1 + max(height(node.left), height(node.right))


def from_pre_order(values):
    """The one search tree with this pre-order, or None when no search tree has
    it (a repeated value, or a value on the wrong side of an ancestor)."""
    root = None
    for value in values:
        root = insert(root, value)
    return root if pre_order(root) == list(values) else False


# ---- The drawing -------------------------------------------------------------

MAX_DRAW_HEIGHT = 1000
PROFILE_FAR = 1 << 20
GAP = 3


class Layout:
    __slots__ = ("left", "right", "edge", "height", "label", "dir")


def layout(node, direction=0):
    if node is None:
        return None
    record = Layout()
    record.label = b"%d" % node.value
    record.dir = direction
    record.left = layout(node.left, -1)
    record.right = layout(node.right, 1)
    measure(record)
    return record


def label_first(record, x):
    return x - (len(record.label) - (1 if record.dir == -1 else 0)) // 2


def label_last(record, x):
    return x + (len(record.label) - (0 if record.dir == -1 else 1)) // 2


def profile(record, x, y, rows, side):
    """Leftmost (side -1) or rightmost (side 1) column of every row below
    MAX_DRAW_HEIGHT that the subtree placed at (x, y) occupies."""
    if record is None or y >= MAX_DRAW_HEIGHT:
        return
    if side < 0:
        rows[y] = min(rows.get(y, PROFILE_FAR), label_first(record, x))
    else:
        rows[y] = max(rows.get(y, -PROFILE_FAR), label_last(record, x))
    if (record.left if side < 0 else record.right) is not None:
        for i in range(1, record.edge + 1):
            if y + i < MAX_DRAW_HEIGHT:
                if side < 0:
                    rows[y + i] = min(rows.get(y + i, PROFILE_FAR), x - i)
                else:
                    rows[y + i] = max(rows.get(y + i, -PROFILE_FAR), x + i)
    step = record.edge + 1
    profile(record.left, x - step, y + step, rows, side)
    profile(record.right, x + step, y + step, rows, side)


def measure(record):
    left, right = record.left, record.right
    if left is None and right is None:
        record.edge, record.height = 0, 1
        return
    delta = 4
    if left is not None and right is not None:
        right_edge, left_edge = {}, {}
        profile(left, 0, 0, right_edge, 1)
        profile(right, 0, 0, left_edge, -1)
        for i in range(min(left.height, right.height, MAX_DRAW_HEIGHT)):
            delta = max(delta, GAP + 1 + right_edge.get(i, -PROFILE_FAR) - left_edge.get(i, PROFILE_FAR))
    if any(child is not None and child.height == 1 for child in (left, right)) and delta > 4:
        delta -= 1
    record.edge = (delta + 1) // 2 - 1
    record.height = max(child.height + record.edge + 1 for child in (left, right) if child is not None)


def draw(root) -> bytes:
    """The rows of "p" for the tree, and the warning under 1000 rows or more."""
    top = layout(root)
    if top is None:
        return b""
    lefts = {}
    profile(top, 0, 0, lefts, -1)
    xmin = min(0, *lefts.values())
    rows = [[] for _ in range(top.height)]  # (column, text) items per row

    def place(record, x, y):
        rows[y].append((label_first(record, x), record.label))
        step = record.edge + 1
        for i in range(1, record.edge + 1):
            if record.left is not None:
                rows[y + i].append((x - i, b"/"))
            if record.right is not None:
                rows[y + i].append((x + i, b"\\"))
        if record.left is not None:
            place(record.left, x - step, y + step)
        if record.right is not None:
            place(record.right, x + step, y + step)

    place(top, -xmin, 0)
    out = []
    for items in rows:
        line, column = b"", 0
        # In the order of a walk from the root, left before right, which is
        # left to right; an item whose column is taken follows directly.
        for x, text in items:
            if x > column:
                line += b" " * (x - column)
                column = x
            line += text
            column += len(text)
        out.append(line + b"\n")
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
        walk = {b"I": in_order, b"P": pre_order, b"O": post_order}[code]
        return TITLES[code] + b"".join(b"%d " % v for v in walk(self.root)) + b"\n"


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
