#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# bst-tester --check on programs of known faults, built from the example
# tree module with one function replaced, and on programs that are right:
# each fault is found, shrunk to a few commands and named where a rule
# applies; right programs pass; bad input gets status 2 and one line.
#
# Usage: check_test.py BST_TESTER EXAMPLE_DIR [--sanitized]
#
# With --sanitized (the build under the sanitizers, where every run of this
# program costs several times more) the right programs run fewer scripts and
# the faults are those that take the check's other ways: a difference, a
# crash, a hang and output without end.
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = pathlib.Path(__file__).resolve().parent
TESTER = os.path.abspath(sys.argv[1])
EXAMPLE = pathlib.Path(sys.argv[2]).resolve()
SANITIZED = sys.argv[3:] == ["--sanitized"]
SANITIZED_FAULTS = ("predecessor_delete", "crash_on_absent_delete", "hang_on_repeat", "prints_without_end")
failures = []


def expect(condition, what, output=""):
    if not condition:
        failures.append(what + ("\n" + output[-3000:] if output else ""))


def check(*args, timeout=280, env=None):
    done = subprocess.run([TESTER, "--check", *args], capture_output=True, text=True, timeout=timeout, env=env)
    return done.returncode, done.stdout, done.stderr


# Each fault: the function it replaces, its code, the scripts to run, and
# what the report must say: the words of its first line, the rule named (or
# None), and the most lines the shrunk script may keep.
FAULTS = {
    "predecessor_delete": ("bstDelete", """
struct node *bstDelete(struct node *tree, int val) {
  if (tree == NULL) return NULL;
  if (val < tree->value) { tree->left = bstDelete(tree->left, val); return tree; }
  if (val > tree->value) { tree->right = bstDelete(tree->right, val); return tree; }
  if (tree->left == NULL || tree->right == NULL) {
    struct node *child = tree->left != NULL ? tree->left : tree->right;
    free(tree);
    return child;
  }
  struct node *largest = tree->left;
  while (largest->right != NULL) largest = largest->right;
  tree->value = largest->value;
  tree->left = bstDelete(tree->left, largest->value);
  return tree;
}""", ["--scripts", "15"], "they part at", "a two-children delete by the in-order predecessor", 5),
    "crash_on_absent_delete": ("bstDelete", """
struct node *bstDelete(struct node *tree, int val) {
  if (val < tree->value) { tree->left = bstDelete(tree->left, val); return tree; }
  if (val > tree->value) { tree->right = bstDelete(tree->right, val); return tree; }
  struct node *rest = bstJoin(tree->left, tree->right);
  free(tree);
  return rest;
}""", ["--scripts", "10"], "killed by signal 11", None, 2),
    "hang_on_repeat": ("bstInsert", """
struct node *bstInsert(struct node *tree, int val) {
  if (tree == NULL) return newNode(val);
  for (struct node *at = tree;;) {
    struct node **next = val < at->value ? &at->left : val > at->value ? &at->right : NULL;
    if (next == NULL) continue;
    if (*next == NULL) { *next = newNode(val); break; }
    at = *next;
  }
  return tree;
}""", ["--scripts", "2", "--timeout", "0.5"], "gave no answer within 0.5 seconds", None, 3),
    "prune_loses_subtree": ("bstPrune", """
struct node *bstPrune(struct node *tree, int lo, int hi) {
  if (tree == NULL) return NULL;
  if (tree->value < lo) { bstFree(tree); return NULL; }
  if (tree->value > hi) { struct node *left = tree->left; tree->left = NULL; bstFree(tree); return bstPrune(left, lo, hi); }
  tree->left = bstPrune(tree->left, lo, hi);
  tree->right = bstPrune(tree->right, lo, hi);
  return tree;
}""", ["--scripts", "40"], "they part at", None, 4),
    "duplicate_stored": ("bstInsert", """
struct node *bstInsert(struct node *tree, int val) {
  if (tree == NULL) return newNode(val);
  if (val < tree->value) tree->left = bstInsert(tree->left, val); else tree->right = bstInsert(tree->right, val);
  return tree;
}""", ["--scripts", "20"], "they part at", "a repeated value stored again", 3),
    "height_in_nodes": ("bstHeight", """
int bstHeight(struct node *tree) {
  if (tree == NULL) return 0;
  int left = bstHeight(tree->left), right = bstHeight(tree->right);
  return 1 + (left > right ? left : right);
}""", ["--scripts", "10"], "they part at", "height counted in nodes", 2),
    "values_wrapped": ("strtol", """
#include <errno.h>
long strtol(const char *s, char **end, int base) {  /* an int's conversion, as a 32-bit sscanf gives it */
  (void)base;
  const char *p = s;
  while (*p == ' ' || (*p >= '\\t' && *p <= '\\r')) p++;
  int negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  unsigned int bits = 0;
  const char *digits = p;
  for (; *p >= '0' && *p <= '9'; p++) bits = bits * 10u + (unsigned int)(*p - '0');
  if (end != NULL) *end = (char *)(p == digits ? s : p);
  errno = 0;
  return (int)(negative ? 0u - bits : bits);
}""", ["--scripts", "60"], "they part at", "out-of-range values wrapped instead of refused", 2),
    "prints_without_end": ("bstInOrder", """
void bstInOrder(struct node *tree) {
  while (tree != NULL && tree->left != NULL && tree->right != NULL) printf("%d ", tree->value);
  if (tree == NULL) return;
  bstInOrder(tree->left);
  printf("%d ", tree->value);
  bstInOrder(tree->right);
}""", ["--scripts", "4"], "was cut there", None, 3),
}


# Tree modules, checked with --tree: faults of FAULTS and two of their own,
# as libraries. The pattern is what the report's first line must hold.
TREE_FAULTS = {
    "predecessor_delete": (r"their tree's shape parts from ours after command \d+, \"- ", 3),
    "crash_on_absent_delete": (r"killed by signal 11 .*at command \d+, \"- ", 2),
    "hang_on_repeat": (r"gave no answer within 0\.5 seconds at command \d+, \"\+ ", 3),
    "prune_loses_subtree": (r"their tree's shape parts from ours after command \d+, \"r ", 4),
    "duplicate_stored": (r"their tree breaks the order after command \d+, \"\+ ", 2),
    "node_linked_to_itself": (r"their tree reaches node \d+ twice after command \d+, \"\+ ", 2),
}
OWN_TREE_FAULTS = {
    "node_linked_to_itself": ("bstInsert", """
struct node *bstInsert(struct node *tree, int val) {
  if (tree == NULL) return newNode(val);
  if (val < tree->value) tree->left = bstInsert(tree->left, val);
  else if (val > tree->value) tree->right = bstInsert(tree->right, val);
  else if (tree->left == NULL) tree->left = tree;  /* a repeat links the node to itself */
  return tree;
}""", ["--scripts", "10", "--timeout", "2"]),  # the commands after the cycle's making never end
    "missing_free": ("bstDelete", """
struct node *bstDelete(struct node *tree, int val) {
  if (tree == NULL) return NULL;
  if (val < tree->value) { tree->left = bstDelete(tree->left, val); return tree; }
  if (val > tree->value) { tree->right = bstDelete(tree->right, val); return tree; }
  return bstJoin(tree->left, tree->right);  /* the node itself is never freed */
}""", []),
}


def build_library(folder, name, replaced, code):
    """The example module as a library, with `replaced` taken from `code`."""
    source = folder / f"{name}.c"
    source.write_text("#include <stdio.h>\n#include <stdlib.h>\n#include \"bst.h\"\n" + code + "\n")
    module = folder / f"{name}-bst-pic.o"
    subprocess.run(["cc", "-c", "-fPIC", f"-D{replaced}=example_{replaced}", "-o", str(module), str(EXAMPLE / "bst.c")],
                   check=True)
    library = folder / f"lib{name}.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-I", str(EXAMPLE), "-o", str(library), str(module), str(source)],
                   check=True)
    return str(library)


def check_tree_modules(folder, library):
    """--check --tree on the example module, faulty modules, and libraries it cannot use."""
    scripts = "50" if SANITIZED else "1000"
    status, out, err = check("--scripts", scripts, "--tree", library)
    expect(status == 0 and out.endswith(f"{scripts} passed, 0 failed\n"), "the example module passes", out + err)

    faults = {name: FAULTS[name][:3] if name in FAULTS else OWN_TREE_FAULTS[name] for name in TREE_FAULTS}
    # Under the sanitizers this shell would catch the library's crash itself.
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":handle_segv=0")
    for name, (pattern, most) in TREE_FAULTS.items():
        if SANITIZED and name not in SANITIZED_FAULTS:
            continue
        replaced, code, args = faults[name]
        status, out, err = check(*args, "--tree", build_library(folder, name, replaced, code), env=env)
        lengths = shrunk_lengths(out)
        expect(status == 1 and re.search(r"\d+ passed, [1-9]\d* failed\n$", out), f"{name} module: found", out + err)
        expect(re.search(r"^FAIL .*: .*" + pattern, out, re.M), f"{name} module: says /{pattern}/", out)
        expect(lengths and max(lengths) <= most, f"{name} module: shrunk to at most {most} lines", out)
        rule = FAULTS[name][4] if name in FAULTS else None
        if rule:
            expect(f"follows a known rule: {rule}" in out, f"{name} module: names its rule", out)
        else:
            expect("known rule" not in out, f"{name} module: names no rule", out)
    # Their tree drawn from its shape: the predecessor's delete of 2 from 2 1 3.
    script = folder / "delete-root.txt"
    script.write_text("+ 2 1 3\n- 2\n")
    status, out, _ = check("--script", str(script), "--tree", str(folder / "libpredecessor_delete.so"))
    expect(re.search(r" ours:\n +3\n +/\n +1\n +theirs:\n +1\n +\\\n +3\n", out), "both trees drawn", out)

    # A node never freed is found only under valgrind. Not in the sanitizers'
    # build, whose leak check finds it without, and which valgrind cannot run.
    leaking = build_library(folder, "missing_free", *OWN_TREE_FAULTS["missing_free"][:2])
    if SANITIZED:
        pass
    elif shutil.which("valgrind") is None:
        print("note: --memcheck not tried without valgrind (apt-get install valgrind)")
    else:
        status, out, err = check("--scripts", "20", "--tree", leaking)
        expect(status == 0, "a missing free passes without --memcheck", out + err)
        status, out, err = check("--memcheck", "--scripts", "1", "--commands", "20", "--tree", leaking)
        lengths = shrunk_lengths(out)
        expect(status == 1 and "valgrind found an error in their run: " in out and "definitely lost" in out and
               "bstInsert" in out, "a missing free found under valgrind", out + err)
        expect(lengths and max(lengths) <= 3, "a missing free: shrunk to at most 3 lines", out)

    # Libraries it cannot use: status 2 and one line, before any script.
    lacking = folder / "liblacking.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-DbstPrune=somethingElse", "-o", str(lacking), str(EXAMPLE / "bst.c")],
                   check=True)
    for what, args in [("a missing library", ["--tree", str(folder / "libabsent.so")]),
                       ("a file that is no library", ["--tree", str(EXAMPLE / "bst.h")]),
                       ("a library without bstPrune", ["--tree", str(lacking)]),
                       ("a library and a program", ["--tree", library, "--", TESTER])]:
        status, out, err = check(*args)
        expect(status == 2 and out == "" and err.count("\n") == 1 and err.startswith("error: --check: "), what,
               out + err)
    expect("bstPrune" in check("--tree", str(lacking))[2], "the missing function named")


def build(folder, name, replaced, code):
    """The example's shell and module, with `replaced` taken from `code`."""
    source = folder / f"{name}.c"
    source.write_text("#include <stdio.h>\n#include <stdlib.h>\n#include \"bst.h\"\n" + code + "\n")
    module = folder / f"{name}-bst.o"
    # The example's own function is renamed out of the way (for strtol, the
    # shell's call is sent to the replacement instead).
    if replaced == "strtol":
        subprocess.run(["cc", "-c", "-o", str(module), str(EXAMPLE / "bst.c")], check=True)
        shell = ["-Dstrtol=wrappingStrtol", str(EXAMPLE / "shell.c")]
        source.write_text(source.read_text().replace("long strtol(", "long wrappingStrtol("))
    else:
        subprocess.run(["cc", "-c", f"-D{replaced}=example_{replaced}", "-o", str(module), str(EXAMPLE / "bst.c")],
                       check=True)
        shell = [str(EXAMPLE / "shell.c")]
    program = folder / name
    subprocess.run(["cc", "-I", str(EXAMPLE), "-o", str(program), *shell, str(module), str(source)], check=True)
    return str(program)


def shrunk_lengths(report):
    return [int(n) for n in re.findall(r"^  shrunk from \d+ to (\d+) lines", report, re.M)]


def run_counts(report):
    return [int(n) for n in re.findall(r"^  shrunk from .* \((\d+) runs of the other side in all\)", report, re.M)]


def main():
    if shutil.which("cc") is None:
        print("skipped: no C compiler to build the faulty programs (apt-get install gcc)")
        return 77
    folder = pathlib.Path(tempfile.mkdtemp())
    try:
        example = folder / "bst-shell"
        subprocess.run(["cc", "-o", str(example), str(EXAMPLE / "shell.c"), str(EXAMPLE / "bst.c")], check=True)
        subprocess.run(["cc", "-shared", "-fPIC", "-o", str(folder / "libbst.so"), str(EXAMPLE / "bst.c")],
                       check=True)

        # Right programs pass: the example, this program itself, seeded alike.
        for program, scripts in ((str(example), "300"), (TESTER, "1000")):
            scripts = "50" if SANITIZED else scripts
            status, out, err = check("--scripts", scripts, "--", program)
            expect(status == 0 and out.endswith(f"{scripts} passed, 0 failed\n"), f"{program} passes", out + err)

        check_tree_modules(folder, str(folder / "libbst.so"))

        for name, (replaced, code, args, words, rule, most) in FAULTS.items():
            if SANITIZED and name not in SANITIZED_FAULTS:
                continue
            program = build(folder, name, replaced, code)
            status, out, err = check(*args, "--jobs", "4", "--", program)
            lengths = shrunk_lengths(out)
            expect(status == 1 and re.search(r"\d+ passed, [1-9]\d* failed\n$", out), f"{name}: found", out + err)
            expect(words in out, f"{name}: says '{words}'", out)
            expect(lengths and max(lengths) <= most, f"{name}: shrunk to at most {most} lines", out)
            expect(len(run_counts(out)) == len(lengths) and max(run_counts(out)) <= 200,
                   f"{name}: at most 200 runs of it for a script", out)
            if rule:
                expect(f"follow a known rule: {rule}" in out, f"{name}: names its rule", out)
            else:
                expect("known rule" not in out, f"{name}: names no rule", out)

        # A student's whole program in Python, found and named as the C one is:
        # one script, since each run of it starts an interpreter.
        status, out, err = check("--scripts", "1", "--", str(HERE / "student_shell.py"))
        expect(status == 1 and "in-order predecessor" in out and "trees before" in out, "the Python program", out)

        # The same seed gives the same report, whatever the jobs.
        pred = str(folder / "predecessor_delete")
        one = check("--scripts", "8", "--seed", "7", "--", pred)
        four = check("--scripts", "8", "--seed", "7", "--jobs", "4", "--", pred)
        expect(one == four and one[0] == 1, "the report does not depend on --jobs", one[1] + four[1])

        # The formats a grader's system reads.
        status, out, _ = check("--scripts", "3", "--format", "tap", "--", pred)
        lines = out.splitlines()
        expect(lines[:2] == ["TAP version 13", "1..3"] and
               sum(1 for l in lines if re.match(r"(not )?ok \d+ - ", l)) == 3 and "  ---" in lines, "TAP", out)
        try:
            import yaml  # each failure's diagnostics are a YAML document of its own
            for block in re.findall(r"^  ---\n(.*?)^  \.\.\.\n", out, re.M | re.S):
                fields = yaml.safe_load("\n".join(line[2:] for line in block.splitlines()))
                expect("trees before" in fields["report"] and fields["message"], "TAP's YAML", block)
        except ImportError:
            pass
        status, out, _ = check("--scripts", "3", "--format", "junit", "--", pred)
        suite = ET.fromstring(out).find("testsuite")
        expect(len(suite.findall("testcase")) == 3 and
               int(suite.get("failures")) == len(suite.findall("testcase/failure")) > 0, "JUnit", out)
        status, out, _ = check("--scripts", "3", "--format", "json", "--", pred)
        results = json.loads(out)
        expect(len(results["tests"]) == 3 and
               results["score"] == sum(t["score"] for t in results["tests"]) and
               all(set(t) >= {"name", "score", "max_score", "output"} for t in results["tests"]), "JSON", out)
        script = folder / "mine.txt"
        script.write_text("+ 2 1 3\n- 2\nP\n")
        status, out, _ = check("--script", str(script), "--", pred)
        expect(status == 1 and f"FAIL script {script}" in out and out.endswith("0 passed, 1 failed\n"),
               "a script file", out)

        # Programs that are not this shell: every script fails, said once.
        for program in ("/bin/cat", "/bin/true", "/bin/echo"):
            status, out, err = check("--scripts", "5", "--", program)
            expect(status == 1 and out.count("does not start as this program does") == 1 and
                   out.endswith("0 passed, 5 failed\n"), f"{program} is no shell", out + err)
        # What it printed instead stays on the note's one line.
        expect('it printed "\\n"; every script differs' in out, "/bin/echo's line end shown as \\n", out)

        # The check cannot run: status 2 and one line on standard error.
        script.chmod(0)
        unreadable = os.geteuid() != 0  # root reads any file: a folder stands in
        bad_cases = [
            ("a missing program", ["--", str(folder / "absent")]),
            ("a file that is not executable", ["--", str(EXAMPLE / "bst.h")]),
            ("a script that cannot be read",
             ["--script", str(script) if unreadable else str(folder), "--", str(example)]),
            ("an unknown option", ["--frobnicate", "--", str(example)]),
            ("no program", ["--scripts", "3"]),
            ("a bad count", ["--scripts", "x", "--", str(example)]),
            ("a bad format", ["--format", "html", "--", str(example)]),
            ("--memcheck without valgrind", ["--memcheck", "--", str(example)]),
        ]
        for what, args in bad_cases:
            status, out, err = check(*args, env=dict(os.environ, PATH=str(folder)))
            expect(status == 2 and out == "" and err.count("\n") == 1 and err.startswith("error: "), what,
                   out + err)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for failure in failures:
        print("FAILED:", failure, "\n")
    print(f"{len(failures)} failed")
    return 1 if failures else 0


sys.exit(main())
