#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# bst-tester --tree LIBRARY.so on tree modules built from examples/tree-module
# (some functions replaced or added), and the shapes that --shapes FD writes:
# the example gives the plain shell's transcripts byte for byte; a module's
# bstShow is called, and without one our drawing draws its tree; what a
# module prints comes out in order with what the shell prints, into a pipe
# and at a terminal; a module's calls of its own functions reach them; a
# library that cannot be used gets one line and status 2.
#
# Usage: tree_module_test.py BST_TESTER EXAMPLE_DIR
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "terminal"))
import pty_driver  # noqa: E402

TESTER = os.path.abspath(sys.argv[1])
EXAMPLE = pathlib.Path(sys.argv[2]).resolve()
TOP = EXAMPLE.parent.parent
BANNER = "Interactive BST Tester\nEnter ? to see the list of commands.\n"
failures = []


def expect(condition, what, output=""):
    if not condition:
        failures.append(what + ("\n" + output[-3000:] if output else ""))


def run(args, script, pass_fds=(), cwd=None, timeout=120):
    done = subprocess.run([TESTER, *args], input=script.encode(), capture_output=True, timeout=timeout,
                          pass_fds=pass_fds, cwd=cwd)
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


# Modules: the example with some of its functions replaced and further ones
# added. A replaced function's definition in bst.c is renamed out of the way;
# the calls of it there then reach the replacement.
PRINTS_BY_BYTES = r"""
/* Digits by putchar, blanks by printf: a module's own stdio calls. */
static void showBstNode(struct node *tree) {
  char digits[16];
  int length = sprintf(digits, "%d", tree->value);
  for (int i = 0; i < length; i++) putchar(digits[i]);
  printf("%s", " ");
}
void bstPreOrder(struct node *tree) {
  if (tree == NULL) return;
  showBstNode(tree); bstPreOrder(tree->left); bstPreOrder(tree->right);
}
void bstInOrder(struct node *tree) {
  if (tree == NULL) return;
  bstInOrder(tree->left); showBstNode(tree); bstInOrder(tree->right);
}
void bstPostOrder(struct node *tree) {
  if (tree == NULL) return;
  bstPostOrder(tree->left); bstPostOrder(tree->right); showBstNode(tree);
}"""

MODULES = {
    "example": ((), ""),
    "prints_by_bytes": (("bstPreOrder", "bstInOrder", "bstPostOrder"), PRINTS_BY_BYTES),
    # Its own drawing: the values in pre-order, one a line, indented by depth.
    "own_show": ((), r"""
static void drawFrom(struct node *tree, int depth) {
  if (tree == NULL) return;
  for (int i = 0; i < depth; i++) putchar('.');
  printf("%d\n", tree->value);
  drawFrom(tree->left, depth + 1);
  drawFrom(tree->right, depth + 1);
}
void bstShow(struct node *tree) {
  printf("their drawing:\n");
  drawFrom(tree, 0);
}"""),
    # Counts the nodes that its own newNode makes, less one for each call of
    # its own bstJoin (bstDelete joins the subtrees of the node it removes):
    # bstSize tells whether bstInsert and bstDelete reached this module's
    # helpers or the program's functions of the same names.
    "own_helpers": (("newNode", "bstSize", "bstJoin"), r"""
static int live = 0;
struct node *newNode(int val) {
  struct node *fresh = malloc(sizeof *fresh);
  fresh->value = val; fresh->left = NULL; fresh->right = NULL;
  live++;
  return fresh;
}
struct node *bstJoin(struct node *t1, struct node *t2) {
  if (t1 == NULL) return t2;
  struct node *largest = t1;
  while (largest->right != NULL) largest = largest->right;
  largest->right = t2;
  live--;
  return t1;
}
int bstSize(struct node *tree) { (void)tree; return live; }"""),
    "no_prune": (("bstPrune",), ""),
    # Nodes from a pool, never freed; inserting 7 links the new node's left
    # to the root (a cycle), inserting 8 links it below the root twice.
    "bad_links": (("newNode", "bstInsert", "bstFree"), r"""
static struct node pool[64];
static int used = 0;
struct node *newNode(int val) {
  struct node *fresh = &pool[used++];
  fresh->value = val; fresh->left = NULL; fresh->right = NULL;
  return fresh;
}
struct node *bstInsert(struct node *tree, int val) {
  if (tree == NULL) return newNode(val);
  struct node *fresh = newNode(val);
  if (val == 8) {
    tree->right = fresh;
    if (tree->left != NULL) tree->left->right = fresh;
    return tree;
  }
  struct node *at = tree;
  for (;;) {
    struct node **next = val < at->value ? &at->left : &at->right;
    if (*next == NULL) { *next = fresh; break; }
    at = *next;
  }
  if (val == 7) fresh->left = tree;
  return tree;
}
void bstFree(struct node *tree) { (void)tree; }"""),
}


def build(folder, name):
    replaced, code = MODULES[name]
    source = folder / f"{name}.c"
    source.write_text("#include <stdio.h>\n#include <stdlib.h>\n#include \"bst.h\"\n" + code + "\n")
    example = (EXAMPLE / "bst.c").read_text()
    for function in replaced:
        example, renamed = re.subn(rf"^((?:struct node \*|void |int |bool ){function})\(", r"\1_example(", example,
                                   flags=re.M)
        assert renamed == 1, function
    (folder / f"{name}-example.c").write_text(example)
    library = folder / f"lib{name}.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-I", str(EXAMPLE), "-o", str(library), str(folder / f"{name}-example.c"),
                    str(source)], check=True)
    return library


def same_as_plain(folder, libraries):
    """The example scripts and a large one give the plain shell's output."""
    scripts = [(["-e"], (TOP / "examples" / f"{name}.txt").read_text()) for name in ("tour", "values", "deep")]
    # Past the 64 KiB blocks of a pipe, traversals and drawings between
    # them: every write of ours and of the module's in its place.
    values = [(i * 7919) % 20011 for i in range(4000)]
    lines = [f"+ {' '.join(map(str, values[i:i + 150]))}\nI\np\nP\nO\n" for i in range(0, len(values), 150)]
    scripts.append(([], "".join(lines)))
    for library in libraries:
        for args, script in scripts:
            plain = run(args, script)
            theirs = run([*args, "--tree", str(library)], script)
            expect(plain[0] == 0 and theirs == plain, f"{library.name} answers as the plain shell ({args})",
                   theirs[1][:1500] + theirs[2])


def own_show(folder):
    library = build(folder, "own_show")
    # A name without a slash is the file of that name in the current folder.
    status, out, err = run(["--tree", library.name], "+ 2 1 3\np\ns\n", cwd=folder)
    expect(status == 0 and out == BANNER + "> Inserted 2\nInserted 1\nInserted 3\n"
           "> their drawing:\n2\n.1\n.3\n> The BST contains 3 nodes\n> ", "their bstShow draws", out + err)


def own_helpers(folder):
    library = build(folder, "own_helpers")
    script = "+ 5 3 8 1 4 9\ns\n- 5\ns\n- 3\ns\n- 7\ns\nI\n"
    status, out, err = run(["--tree", str(library)], script)
    sizes = re.findall(r"contains (\d+) node", out)
    expect(status == 0 and sizes == ["6", "5", "4", "4"] and "traversal: 1 4 8 9 \n" in out,
           "their functions call their own helpers", out + err)


def at_terminal(folder):
    """Their traversals and their drawing in their places at a terminal."""
    printing = build(folder, "prints_by_bytes")
    showing = build(folder, "own_show")

    def case(library, steps):
        with tempfile.TemporaryDirectory(prefix="bst-home-") as home:
            env = pty_driver.clean_env(home, BST_TESTER_HISTORY="", BST_TESTER_PAGER="")
            term = pty_driver.Terminal(TESTER, env, editor=True, args=("--tree", str(library)))
            try:
                term.expect(BANNER + "> ", "at start")
                term.run("+ 20 10 30 5", "Inserted 20\nInserted 10\nInserted 30\nInserted 5\n")
                for keys, answer in steps:
                    before = term.run(keys, answer)
                    expect(pty_driver.visible(before).strip() in ("", keys),
                           f"at a terminal, {keys} shows its answer alone", before)
                pty_driver.finish(term, "at a terminal")
            except pty_driver.Failure as failure:
                expect(False, f"at a terminal with {library.name}: {failure}")
            finally:
                term.close()

    case(printing, [("I", "In-order traversal: 5 10 20 30 \n"), ("P", "Pre-order traversal: 20 10 5 30 \n"),
                    ("O", "Post-order traversal: 5 10 30 20 \n"),
                    ("p", pty_driver.piped_drawing(TESTER, "+ 20 10 30 5"))])
    case(showing, [("p", "their drawing:\n20\n.10\n..5\n.30\n"), ("s", "The BST contains 4 nodes\n")])


def unusable(folder):
    """A library that cannot be used: one line on standard error, status 2."""
    text = folder / "notes.txt"
    text.write_text("not a library\n")
    example = folder / "libexample.so"
    cases = [
        ("a missing function", ["--tree", str(build(folder, "no_prune"))], ["libno_prune.so", "bstPrune"]),
        ("a file that is no library", ["--tree", str(text)], [str(text)]),
        ("a missing file", ["--tree", str(folder / "absent.so")], [str(folder / "absent.so")]),
        ("a name without a folder, not searched for", ["--tree", "libc.so.6"], ["./libc.so.6"]),
        ("--tree without a library", ["--tree"], ["--tree"]),
        ("--teach with --tree", ["--teach", "--tree", str(example)], ["--teach"]),
        ("--shapes on a descriptor not open", ["--shapes", "9"], ["9"]),
        ("--shapes without a number", ["--shapes", "three"], ["three"]),
    ]
    for what, args, named in cases:
        status, out, err = run(args, "+ 1\n")
        expect(status == 2 and out == "" and err.count("\n") == 1 and err.startswith("error: ") and
               all(word in err for word in named), what, out + err)


def shapes(folder):
    """--shapes FD: one line before each prompt, with and without --tree."""

    def shape_lines(args, script):
        read_end, write_end = os.pipe()
        try:
            done = subprocess.Popen([TESTER, *args, "--shapes", str(write_end)], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, pass_fds=(write_end,))
            os.close(write_end)
            # Read as it comes: a line may be larger than the pipe holds.
            with os.fdopen(read_end, "rb") as reader:
                shapes = []
                reading = threading.Thread(target=lambda: shapes.append(reader.read()))
                reading.start()
                out, err = done.communicate(script.encode(), timeout=120)
                reading.join(timeout=120)
            return done.returncode, shapes[0].decode().split("\n"), out.decode() + err.decode()
        finally:
            if done.poll() is None:
                done.kill()

    script = "+ 2 1 3\n- 2\nf 1\nr 5 9\n"
    for args in ([], ["--tree", str(folder / "libexample.so")]):
        status, lines, out = shape_lines(args, script)
        expect(status == 0 and lines == [".", "2 1 . . 3 . .", "3 1 . . .", "3 1 . . .", ".", ""],
               f"shapes {args}", "\n".join(lines) + out)

    bad = str(build(folder, "bad_links"))
    status, lines, out = shape_lines(["--tree", bad], "+ 5 3\n+ 8\np\n")
    expect(status == 0 and lines == [".", "5 3 . . .", "twice 8", "twice 8", ""] and
           out.endswith("> Error: the BST reaches the node of 8 twice: it cannot be drawn\n> "),
           "a node linked twice", "\n".join(lines) + out)
    status, lines, out = shape_lines(["--tree", bad], "+ 5 7\np\n")
    expect(status == 0 and lines == [".", "twice 5", "twice 5", ""] and
           "Error: the BST reaches the node of 5 twice" in out, "a cycle", "\n".join(lines) + out)

    # A list of 10,000 nodes is walked whole, without a stack as deep; one
    # more is "more".
    rows = [" ".join(map(str, range(start, min(start + 150, 10001)))) for start in range(1, 10001, 150)]
    status, lines, out = shape_lines([], "".join(f"+ {row}\n" for row in rows) + "+ 10001\n")
    chain = " ".join(f"{value} ." for value in range(1, 10001)) + " ."
    expect(status == 0 and lines[-3:] == [chain, "more", ""], "a list of 10,000 nodes, then one more",
           "\n".join(line[:80] for line in lines[-3:]) + out)

    # A reader of the shapes that has gone: the run goes on to its end.
    read_end, write_end = os.pipe()
    os.close(read_end)
    status, out, err = run(["--shapes", str(write_end)], "+ 1\ns\n", pass_fds=(write_end,))
    os.close(write_end)
    expect(status == 0 and out.endswith("> The BST contains 1 node\n> ") and err == "",
           "the shapes' reader gone", out + err)


def main():
    if shutil.which("cc") is None:
        print("skipped: no C compiler to build the tree modules (apt-get install gcc)")
        return 77
    folder = pathlib.Path(tempfile.mkdtemp())
    try:
        subprocess.run(["cc", "-shared", "-fPIC", "-o", str(folder / "libexample.so"), str(EXAMPLE / "bst.c")],
                       check=True)
        same_as_plain(folder, [folder / "libexample.so", build(folder, "prints_by_bytes")])
        own_show(folder)
        own_helpers(folder)
        at_terminal(folder)
        unusable(folder)
        shapes(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for failure in failures:
        print("FAILED:", failure, "\n")
    print(f"{len(failures)} failed")
    return 1 if failures else 0


sys.exit(main())
