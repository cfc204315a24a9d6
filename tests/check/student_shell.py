#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A student's whole program in Python that speaks the shell's commands, with
# one fault of its own: a node with two children gives its place to its
# in-order predecessor. It prints no drawing for p.
import sys

USAGE = {"+": "<num>...", "-": "<num>", "f": "<num>", "r": "<lo> <hi>"}


class Node:
    def __init__(self, value):
        self.value, self.left, self.right = value, None, None


def insert(tree, value):
    if tree is None:
        return Node(value)
    if value < tree.value:
        tree.left = insert(tree.left, value)
    elif value > tree.value:
        tree.right = insert(tree.right, value)
    return tree


def delete(tree, value):
    if tree is None:
        return None
    if value < tree.value:
        tree.left = delete(tree.left, value)
    elif value > tree.value:
        tree.right = delete(tree.right, value)
    elif tree.left is None or tree.right is None:
        return tree.left or tree.right
    else:
        largest = tree.left
        while largest.right:
            largest = largest.right
        tree.value = largest.value
        tree.left = delete(tree.left, largest.value)
    return tree


def prune(tree, lo, hi):
    if tree is None:
        return None
    tree.left, tree.right = prune(tree.left, lo, hi), prune(tree.right, lo, hi)
    if tree.value < lo:
        return tree.right
    if tree.value > hi:
        return tree.left
    return tree


def walk(tree, order):
    if tree is None:
        return []
    left, right, own = walk(tree.left, order), walk(tree.right, order), [tree.value]
    return {"P": own + left + right, "I": left + own + right, "O": left + right + own}[order]


def height(tree):
    return -1 if tree is None else 1 + max(height(tree.left), height(tree.right))


def value(word):
    try:
        number = int(word, 10)
    except ValueError:
        number = None
    if number is None or not -2**31 <= number < 2**31 or "_" in word or word.strip() != word:
        print(f"Error: Invalid value '{word}'")
        return None
    return number


def main():
    print("Interactive BST Tester\nEnter ? to see the list of commands.")
    tree = None
    titles = {"I": "In-order", "P": "Pre-order", "O": "Post-order"}
    while True:
        print("> ", end="")
        line = sys.stdin.readline()
        if not line:
            return
        words = [word for word in line.rstrip("\n").replace("\t", " ").split(" ") if word]
        if not words:
            continue
        code, args = words[0], words[1:]
        if code == "q":
            return
        if code in USAGE:
            wanted = {"+": len(args) >= 1, "-": len(args) == 1, "f": len(args) == 1, "r": len(args) == 2}[code]
            if not wanted:
                print(f"Usage: {code} {USAGE[code]}")
                continue
            values = []
            for word in args:
                values.append(value(word))
                if values[-1] is None:
                    break
            if values[-1] is None:
                continue
            if code == "+":
                for number in values:
                    tree = insert(tree, number)
                    print(f"Inserted {number}")
            elif code == "-":
                tree = delete(tree, values[0])
                print(f"Deleted {values[0]}")
            elif code == "f":
                found = values[0] in walk(tree, "I")
                print(f"{values[0]} is{'' if found else ' not'} in the BST")
            else:
                tree = prune(tree, values[0], values[1])
                print(f"Pruned values outside of [{values[0]}, {values[1]}]")
        elif code in ("p", "s", "h", "I", "P", "O"):
            if args:
                print(f"Usage: {code} ")
            elif code == "s":
                size = len(walk(tree, "I"))
                print(f"The BST contains {size} node{'' if size == 1 else 's'}")
            elif code == "h":
                print(f"The height of the BST is {height(tree)}")
            elif code in titles:
                print(f"{titles[code]} traversal: " + "".join(f"{v} " for v in walk(tree, code)))
        elif code == "?":
            rows = [("+", "<num>...", "insert values in the given order"), ("-", "<num>", "delete a value"),
                    ("f", "<num>", "check if a value is in the BST"), ("p", "", "print the BST"),
                    ("s", "", "get the size of the BST"), ("h", "", "get the height of the BST"),
                    ("r", "<lo> <hi>", "remove values outside of [lo, hi]"),
                    ("I", "", "print the in-order traversal of the BST"),
                    ("P", "", "print the pre-order traversal of the BST"),
                    ("O", "", "print the post-order traversal of the BST"), ("?", "", "show this message"),
                    ("q", "", "quit")]
            print("Commands:")
            for row in rows:
                print(f"{row[0]:>5} {row[1]:<18} {row[2]}")
            print()
        else:
            print(f"Unknown command '{code}'")


main()
