/* SPDX-License-Identifier: MIT
 * A binary search tree of int values: the interface a tree module offers.
 *
 * Build the module as a library, or with the small shell beside it as a
 * whole program that bst-tester --check can test:
 *
 *     cc -shared -fPIC -o libbst.so bst.c
 *     cc -o bst-shell shell.c bst.c
 *     bst-tester --check -- ./bst-shell
 *
 * A tree is a pointer to its root node; NULL is the empty tree, and every
 * function accepts it. Values smaller than a node's lie in its left subtree,
 * larger ones in its right subtree; a value is held at most once. Each node
 * is one block from malloc, owned by the tree that links it; whoever holds
 * the root pointer owns the tree.
 */
#ifndef BST_H
#define BST_H

#include <stdbool.h>

struct node {
  int value;
  struct node *left;  /* NULL where there is none */
  struct node *right; /* NULL where there is none */
};

/* Returns the root of the tree with val added (unchanged when val is held
 * already). Store it in place of the old root, which must not be used
 * again. Running out of memory prints "error: out of memory" on standard
 * error and exits with status 1. */
struct node *bstInsert(struct node *tree, int val);

/* A new childless node holding val; exits as bstInsert does without memory. */
struct node *newNode(int val);

/* True when some node of tree holds val. Changes nothing. */
bool bstSearch(struct node *tree, int val);

/* Returns the root of one tree holding the nodes of t1 and t2; every value
 * of t1 must be smaller than every value of t2. */
struct node *bstJoin(struct node *t1, struct node *t2);

/* Returns the root of the tree without val (unchanged when val is not held);
 * the removed node is freed. A node with two children gives its place to its
 * in-order successor, the smallest value of its right subtree. The old root
 * must not be used again. */
struct node *bstDelete(struct node *tree, int val);

/* Frees every node; the tree must not be used afterwards. */
void bstFree(struct node *tree);

/* The number of nodes. */
int bstSize(struct node *tree);

/* The height in edges: -1 for the empty tree, 0 for a single node. */
int bstHeight(struct node *tree);

/* Returns the root of the tree that keeps only the values from lo to hi,
 * both included; the others are freed. With lo greater than hi nothing is
 * kept. The old root must not be used again. */
struct node *bstPrune(struct node *tree, int lo, int hi);

/* Optional: draws the tree on standard output, one line per row. This
 * module leaves it out. */
void bstShow(struct node *tree);

/* Print the values on standard output in their order, each followed by one
 * blank, with no line end. */
void bstPreOrder(struct node *tree);
void bstInOrder(struct node *tree);
void bstPostOrder(struct node *tree);

#endif
