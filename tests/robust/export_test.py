#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The files of "w" in teaching mode, checked against the tree they were
written from (its pre-order and in-order, as "P" and "I" print them).

Usage: export_test.py BINARY files|dot|render

  files   the SVG as XML: every value once, the labels left to right in
          in-order, the root topmost, one line per edge; any other name:
          the drawing exactly as "p" prints it; a file replaced whole, a
          symbolic link replaced rather than followed; a write that fails
          (a file size limit) leaves the old file as it was and nothing
          beside it
  dot     the DOT laid out by Graphviz (skipped, 77, without "dot"): the
          nodes and edges are the tree's, each left child left of its
          parent and each right child right of it, below it
  render  the SVG rendered by rsvg-convert (skipped, 77, without it)
"""
import os
import pathlib
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import shell_model as model  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"


def trees():
    """Value lists whose insertion gives trees of many shapes."""
    rng = random.Random(23)
    cases = [[5], [2, 1], [1, 2], [50, 30, 70, 20, 40, 35, 45, 80, 75, 60, 65],
             list(range(12)), list(range(12, 0, -1)), [0, model.INT_MIN, model.INT_MAX, -1, 1, -1000000]]
    for size in (20, 60, 200, 600):
        cases.append(rng.sample(range(-500, 500), size))
    return cases


def edges(tree):
    """(parent, child, is_left) for every edge of a model tree."""
    found = []
    pending = [tree] if tree else []
    while pending:
        node = pending.pop()
        for child, is_left in ((node.left, True), (node.right, False)):
            if child:
                found.append((node.value, child.value, is_left))
                pending.append(child)
    return found


def run(binary, folder, lines, **options):
    script = "".join(line + "\n" for line in lines).encode()
    done = subprocess.run([binary, "--teach"], input=script, capture_output=True, cwd=folder, timeout=60,
                          **options)
    # Less the narration, which has nothing to do with files.
    return "".join(line for line in done.stdout.decode().splitlines(True) if not line.startswith("# "))


def insert_lines(values):
    """"+" lines for the values, each well within one read."""
    values = list(values)
    return ["+ " + " ".join(map(str, values[i:i + 100])) for i in range(0, len(values), 100)]


def written(binary, folder, values, names):
    """Writes the tree of values to each name; returns (pre-order, in-order, the drawing of p)."""
    inserts = insert_lines(values)
    out = run(binary, folder, [*inserts, "P", "I", *[f"w {n}" for n in names], "p"])
    answers = out.split("> ")[len(inserts) + 1:]
    pre_order = [int(v) for v in answers[0].split(":")[1].split()]
    in_order = [int(v) for v in answers[1].split(":")[1].split()]
    for name, answer in zip(names, answers[2:]):
        if answer != f"Wrote '{name}'\n":
            raise AssertionError(f"w {name} answered {answer!r}")
    return pre_order, in_order, answers[2 + len(names)]


def drawn_labels(drawing):
    """The values of a drawing of p, row by row, left to right in each."""
    return [[int(word) for word in row.replace("/", " ").replace("\\", " ").split()]
            for row in drawing.splitlines()]


def check_svg(path, pre_order, in_order, drawing):
    root = ElementTree.parse(path).getroot()
    texts = [(float(t.get("y")), float(t.get("x")), int(t.text)) for t in root.iter(SVG + "text")]
    values = [value for _, _, value in texts]
    assert sorted(values) == sorted(in_order), f"labels {values}, values {in_order}"
    # The drawing's rows are the SVG's, and left to right in a row is the
    # in-order. (Across rows it need not be: a deep left subtree may reach
    # under a shorter right one, in the drawing of p as in the SVG.)
    rows = {}
    for y, x, value in sorted(texts):
        rows.setdefault(y, []).append(value)
    want = [row for row in drawn_labels(drawing) if row]
    assert list(rows.values()) == want, f"rows {list(rows.values())}, the drawing of p has {want}"
    rank = {value: i for i, value in enumerate(in_order)}
    for row in rows.values():
        assert [rank[v] for v in row] == sorted(rank[v] for v in row), f"row {row} is not in in-order"
    assert rows[min(rows)] == [pre_order[0]], "the root is not alone at the top"
    lines = list(root.iter(SVG + "line"))
    assert len(lines) == len(in_order) - 1, f"{len(lines)} lines for {len(in_order)} nodes"


def files(binary):
    with tempfile.TemporaryDirectory() as folder:
        for values in trees():
            pre_order, in_order, drawing = written(binary, folder, values, ["t.svg", "t.txt", "t"])
            check_svg(os.path.join(folder, "t.svg"), pre_order, in_order, drawing)
            for name in ("t.txt", "t"):
                text = pathlib.Path(folder, name).read_text()
                assert text == drawing, f"{name} is not the drawing of p:\n{text}\n{drawing}"
        empty = run(binary, folder, ["w e.txt", "w e.svg", "w e.dot"])
        assert empty.count("Wrote") == 3 and pathlib.Path(folder, "e.txt").read_bytes() == b"", empty
        ElementTree.parse(os.path.join(folder, "e.svg"))

        # A symbolic link is replaced by the file, its target left alone.
        target = pathlib.Path(folder, "target.txt")
        target.write_text("the target\n")
        os.symlink("target.txt", os.path.join(folder, "link.txt"))
        _, _, drawing = written(binary, folder, [2, 1, 3], ["link.txt"])
        link = pathlib.Path(folder, "link.txt")
        assert not link.is_symlink() and link.read_text() == drawing, link.read_text()
        assert target.read_text() == "the target\n", "w followed the symbolic link"

        # A write that fails leaves the old file whole and nothing beside it.
        big = pathlib.Path(folder, "big.txt")
        big.write_text("old\n")
        before = sorted(os.listdir(folder))

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        out = run(binary, folder, [*insert_lines(range(0, 4000, 7)), "w big.txt", "s"],
                  preexec_fn=small_files)
        assert "Error: cannot write 'big.txt': File too large\n" in out, out[-300:]
        assert out.endswith("The BST contains 572 nodes\n> "), "the run did not go on"
        assert big.read_text() == "old\n", "the old file was changed"
        assert sorted(os.listdir(folder)) == before, f"left behind: {set(os.listdir(folder)) - set(before)}"
    return 0


def dot(binary):
    if shutil.which("dot") is None:
        print("skipped: Graphviz (dot) is not installed (apt-get install graphviz)")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        for values in trees():
            pre_order, _, _ = written(binary, folder, values, ["t.dot"])
            plain = subprocess.run(["dot", "-Tplain", os.path.join(folder, "t.dot")], capture_output=True,
                                   text=True, check=True).stdout
            places, drawn = {}, set()
            for line in plain.splitlines():
                words = line.split()
                if words[0] == "node" and not words[1].strip('"').startswith("nil"):
                    places[int(words[1].strip('"'))] = (float(words[2]), float(words[3]))
                if words[0] == "edge" and "invis" not in words:
                    drawn.add((int(words[1].strip('"')), int(words[2].strip('"'))))
            tree = model.from_pre_order(pre_order)
            assert sorted(places) == sorted(pre_order), f"nodes {sorted(places)}"
            assert drawn == {(p, c) for p, c, _ in edges(tree)}, f"edges {sorted(drawn)}"
            for parent, child, is_left in edges(tree):
                (px, py), (cx, cy) = places[parent], places[child]
                assert cy < py, f"{child} is not below {parent}"
                assert (cx < px) if is_left else (cx > px), f"{child} is on the wrong side of {parent}"
    return 0


def render(binary):
    if shutil.which("rsvg-convert") is None:
        print("skipped: rsvg-convert is not installed (apt-get install librsvg2-bin)")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        written(binary, folder, trees()[3], ["t.svg"])
        subprocess.run(["rsvg-convert", "-o", os.path.join(folder, "t.png"), os.path.join(folder, "t.svg")],
                       check=True)
        assert pathlib.Path(folder, "t.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in ("files", "dot", "render"):
        sys.exit(__doc__)
    try:
        binary = os.path.abspath(sys.argv[1])  # the runs start in a folder of their own
        sys.exit({"files": files, "dot": dot, "render": render}[sys.argv[2]](binary))
    except AssertionError as failure:
        print(f"FAIL {failure}")
        sys.exit(1)
