#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The files of "w" in teaching mode, checked against the tree they were
written from (its pre-order and in-order, as "P" and "I" print them).

Usage: export_test.py BINARY files|dot|render

  files   the SVG as XML: every value once, each depth on one row and left
          to right the in-order, whole numbers only, a viewBox and a shown
          size of at most 4000 pixels a side, one line per edge; the last
          path marked, and not with "plain"; any other name the drawing
          exactly as "p" prints it; a format word over the name's ending,
          which is read in any case; "-" for standard output; a file
          replaced whole, keeping its mode; a write that fails (a file size
          limit) leaves the old file as it was and nothing beside it;
          and what "w" does to what a name already is: a symbolic link
          followed and kept, a hard link kept, a FIFO written in place (one
          without a reader an error at once, one whose reader goes away an
          error and the run going on), /dev/null and /dev/full
          left devices, a read-only file refused for a plain user (the run
          dropped to nobody when root)
  dot     the DOT laid out by Graphviz (skipped, 77, without "dot"): the
          nodes and edges are the tree's, each left child left of its
          parent and each right child right of it, below it
  render  the SVG rendered by rsvg-convert (skipped, 77, without it), at the
          size it gives
"""
import os
import pathlib
import random
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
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


def depths(tree):
    """The depth of every value of a model tree."""
    found, pending = {}, [(tree, 0)] if tree else []
    while pending:
        node, depth = pending.pop()
        found[node.value] = depth
        pending += [(child, depth + 1) for child in (node.left, node.right) if child]
    return found


NUMBER = re.compile(r"-?\d+")


def check_svg(path, pre_order, in_order):
    text = pathlib.Path(path).read_text()
    root = ElementTree.fromstring(text)
    for element in root.iter():
        for name in ("x", "y", "x1", "y1", "x2", "y2", "width", "height"):
            value = element.get(name)
            assert value is None or value.endswith("%") or NUMBER.fullmatch(value), f"{name}={value!r}"
    view = [int(v) for v in root.get("viewBox").split()]
    shown = int(root.get("width")), int(root.get("height"))
    assert view[:2] == [0, 0] and max(shown) <= 4000 and min(shown) >= 1, f"viewBox {view}, size {shown}"
    assert abs(shown[0] * view[3] - shown[1] * view[2]) <= max(view[2], view[3]), "the size stretches the picture"
    texts = [(int(t.get("y")), int(t.get("x")), int(t.text)) for t in root.iter(SVG + "text")]
    values = [value for _, _, value in texts]
    assert sorted(values) == sorted(in_order), f"labels {values}, values {in_order}"
    # Each depth on its own row, the root's on top; left to right is the
    # in-order, across rows too.
    depth_of = depths(model.from_pre_order(pre_order))
    row_of_depth = {}
    for y, _, value in texts:
        assert row_of_depth.setdefault(depth_of[value], y) == y, f"depth {depth_of[value]} on two rows"
    rows = [row_of_depth[d] for d in sorted(row_of_depth)]
    assert rows == sorted(set(rows)), f"the rows by depth are not top to bottom: {rows}"
    by_x = [value for _, x, value in sorted(texts, key=lambda t: t[1])]
    assert by_x == in_order and len({x for _, x, _ in texts}) == len(texts), "left to right is not the in-order"
    assert all(0 <= x <= view[2] and 0 <= y <= view[3] for y, x, _ in texts), "a label outside the viewBox"
    lines = list(root.iter(SVG + "line"))
    assert len(lines) == len(in_order) - 1, f"{len(lines)} lines for {len(in_order)} nodes"
    return text


def marked_values(svg_text):
    """The values whose boxes are drawn as on the path (a wider outline), and
    the one in bold."""
    root = ElementTree.fromstring(svg_text)
    group = [g for g in root.iter(SVG + "g") if g.get("font-size")][0]
    children = list(group)
    marked, focus = set(), None
    for box, text in zip(children[::2], children[1::2]):
        if box.get("stroke-width") == "3":
            marked.add(int(text.text))
        if text.get("font-weight") == "bold":
            focus = int(text.text)
    return marked, focus


def files(binary):
    with tempfile.TemporaryDirectory() as folder:
        for values in trees():
            pre_order, in_order, drawing = written(binary, folder, values, ["t.svg", "t.txt", "t"])
            check_svg(os.path.join(folder, "t.svg"), pre_order, in_order)
            for name in ("t.txt", "t"):
                text = pathlib.Path(folder, name).read_text()
                assert text == drawing, f"{name} is not the drawing of p:\n{text}\n{drawing}"
        empty = run(binary, folder, ["w e.txt", "w e.svg", "w e.dot"])
        assert empty.count("Wrote") == 3 and pathlib.Path(folder, "e.txt").read_bytes() == b"", empty
        ElementTree.parse(os.path.join(folder, "e.svg"))

        # Deep and wide trees keep a sensible size, in whole numbers.
        chain = run(binary, folder, ["n", "g sorted 10000", "w chain.svg", "g random 10000 3", "w wide.svg",
                                     "g perfect 16", "P", "I", "w perfect.svg"])
        assert chain.count("Wrote") == 3, chain[-300:]
        for name in ("chain.svg", "wide.svg"):
            root = ElementTree.parse(os.path.join(folder, name)).getroot()
            shown = int(root.get("width")), int(root.get("height"))
            assert max(shown) == 4000 and min(shown) >= 4000 // 3, f"{name}: {shown}"
        answers = chain.split("> ")
        pre_order = [int(v) for v in answers[7].split(":")[1].split()]
        in_order = [int(v) for v in answers[8].split(":")[1].split()]
        check_svg(os.path.join(folder, "perfect.svg"), pre_order, in_order)

        # The path of the last search, as p marks it; "plain" leaves it out;
        # a format word over the name; "-" for standard output.
        tree = [50, 30, 70, 20, 40, 60, 80, 35]
        out = run(binary, folder, [*insert_lines(tree), "f 35", "w m.svg", "w p.svg svg plain", "w M.SVG",
                                   "w d.svg dot", "w - svg", "- 30", "w after.svg", "f 99", "w miss.svg", "r 0 100",
                                   "w pruned.svg"])
        path = pathlib.Path(folder)
        assert marked_values((path / "m.svg").read_text()) == ({50, 30, 40, 35}, 35)
        assert (path / "M.SVG").read_text() == (path / "m.svg").read_text(), "the ending was not read in any case"
        assert marked_values((path / "p.svg").read_text()) == (set(), None)
        dot_text = (path / "d.svg").read_text()
        assert dot_text.startswith("digraph BST {") and '"35" [fillcolor' in dot_text, dot_text[:200]
        assert '"50" -> "30" [color' in dot_text and '"30" -> "20";' in dot_text, dot_text
        assert out.count("<svg") == 1 and (path / "m.svg").read_text() in out, "w - svg did not write the SVG"
        # Deleting 30 moved its successor 35 up: the path is 50 and 35.
        assert marked_values((path / "after.svg").read_text()) == ({50, 35}, 35)
        assert marked_values((path / "miss.svg").read_text()) == ({50, 70, 80}, None)
        assert marked_values((path / "pruned.svg").read_text()) == (set(), None), "a prune leaves no path"
        bad = run(binary, folder, ["w x.txt svgz", "w x.txt svg dot", "w x.txt plain svg"])
        assert bad.count("Error: Invalid format 'svgz'") == 1 and bad.count("Usage: w ") == 2, bad
        assert not (path / "x.txt").exists(), bad

        # A file written over keeps its mode and is replaced whole.
        private = path / "private.txt"
        private.write_text("old\n")
        private.chmod(0o600)
        _, _, drawing = written(binary, folder, [2, 1, 3], ["private.txt"])
        assert private.read_text() == drawing and private.stat().st_mode & 0o777 == 0o600, oct(private.stat().st_mode)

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
    return places(binary)


def places(binary):
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder)
        # A symbolic link is followed, and stays a link; one that leads
        # nowhere gets its file made.
        (path / "target.txt").write_text("the target\n")
        os.symlink("target.txt", path / "link.txt")
        os.symlink("made.txt", path / "dangling.txt")
        # A hard link stays one: both names show the new drawing.
        (path / "hard.txt").write_text("old\n")
        os.link(path / "hard.txt", path / "hard2.txt")
        _, _, drawing = written(binary, folder, [2, 1, 3], ["link.txt", "dangling.txt", "hard.txt"])
        assert (path / "link.txt").is_symlink() and (path / "target.txt").read_text() == drawing
        assert (path / "dangling.txt").is_symlink() and (path / "made.txt").read_text() == drawing
        assert (path / "hard2.txt").read_text() == drawing and (path / "hard.txt").stat().st_nlink == 2

        # A FIFO: without a reader an error at once, with one written in place.
        os.mkfifo(path / "fifo")
        started = time.monotonic()
        out = run(binary, folder, ["+ 1", "w fifo", "s"])
        assert "Error: cannot write 'fifo': no process reads it\n" in out and time.monotonic() - started < 10, out
        got = []
        reader = threading.Thread(target=lambda: got.append((path / "fifo").read_text()))
        reader.start()
        time.sleep(0.2)
        out = run(binary, folder, ["+ 2 1 3", "w fifo"])
        reader.join(30)
        assert got == [drawing] and (path / "fifo").is_fifo(), (got, out)

        # A reader that goes away mid-write fails the write, not the run.
        def read_a_little():
            with open(path / "fifo", "rb") as fifo:
                fifo.read(10)
        reader = threading.Thread(target=read_a_little)
        reader.start()
        time.sleep(0.2)
        out = run(binary, folder, ["n", "g random 5000 1", "w fifo svg", "s"])
        reader.join(30)
        assert "Error: cannot write 'fifo': Broken pipe\n" in out and "The BST contains 5000 nodes" in out, out

        # Devices stay devices, and one that is full says so.
        out = run(binary, folder, ["+ 1", "w /dev/null", "w /dev/full"])
        assert "Wrote '/dev/null'" in out and "Error: cannot write '/dev/full': No space left on device" in out, out
        assert stat.S_ISCHR(os.stat("/dev/null").st_mode) and stat.S_ISCHR(os.stat("/dev/full").st_mode)

        # A file that this user may not write is refused, as by a shell's ">".
        (path / "readonly.txt").write_text("kept\n")
        (path / "readonly.txt").chmod(0o444)
        if os.geteuid() == 0:
            os.chmod(folder, 0o777)
            # A copy that nobody may run, wherever the build is (a checkout in /root is not).
            own = shutil.copy(binary, path / "bst-tester-copy")
            out = run(own, folder, ["+ 1", "w readonly.txt", "w new.txt"], preexec_fn=lambda: os.setuid(65534))
            assert (path / "new.txt").stat().st_uid == 65534, "the run was not dropped to nobody"
        else:
            out = run(binary, folder, ["+ 1", "w readonly.txt"])
        assert "Error: cannot write 'readonly.txt': Permission denied" in out, out
        assert (path / "readonly.txt").read_text() == "kept\n"
        assert not [name for name in os.listdir(folder) if name.startswith(".bst-tester")], os.listdir(folder)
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
        run(binary, folder, ["n", "g random 2000 9", "f 100", "w big.svg"])
        for name in ("t", "big"):
            subprocess.run(["rsvg-convert", "-o", os.path.join(folder, name + ".png"),
                            os.path.join(folder, name + ".svg")], check=True)
            png = pathlib.Path(folder, name + ".png").read_bytes()
            assert png[:8] == b"\x89PNG\r\n\x1a\n"
            root = ElementTree.parse(os.path.join(folder, name + ".svg")).getroot()
            size = struct.unpack(">II", png[16:24])
            assert size == (int(root.get("width")), int(root.get("height"))), f"{name}: {size}"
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
