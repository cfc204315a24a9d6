/* SPDX-License-Identifier: MIT
 * A binary search tree of int values (see bst.h), plain recursive code. */
#include "bst.h"

#include <stdio.h>
#include <stdlib.h>

struct node *newNode(int val) {
  struct node *fresh = malloc(sizeof *fresh);
  if (fresh == NULL) {
    fprintf(stderr, "error: out of memory\n");
    exit(1);
  }
  fresh->value = val;
  fresh->left = NULL;
  fresh->right = NULL;
  return fresh;
}

/* Each call returns the root of its subtree and the caller stores it back in the link it followed,
   which is how a new leaf gets attached. An equal value matches neither branch, so nothing
   changes. */
struct node *bstInsert(struct node *tree, int val) {
  if (tree == NULL) return newNode(val);
  if (val < tree->value) {
    tree->left = bstInsert(tree->left, val);
  } else if (val > tree->value) {
    tree->right = bstInsert(tree->right, val);
  }
  return tree;
}

bool bstSearch(struct node *tree, int val) {
  while (tree != NULL && tree->value != val) tree = val < tree->value ? tree->left : tree->right;
  return tree != NULL;
}

/* The smallest node of t2 becomes the root, with t1 on its left and the
 * rest of t2 on its right. */
struct node *bstJoin(struct node *t1, struct node *t2) {
  if (t1 == NULL) return t2;
  if (t2 == NULL) return t1;
  struct node *parent = NULL;
  struct node *smallest = t2;
  while (smallest->left != NULL) {
    parent = smallest;
    smallest = smallest->left;
  }
  /* With no parent, t2 itself is the smallest and keeps its right subtree; linking t2 below it
     would make it its own child. */
  if (parent != NULL) {
    /* The right subtree must move up before the next line overwrites that link: for t2 = 8 with
       left child 5, whose right child is 6, 5 becomes the root and 6 the left child of 8. */
    parent->left = smallest->right;
    smallest->right = t2;
  }
  smallest->left = t1;
  return smallest;
}

struct node *bstDelete(struct node *tree, int val) {
  if (tree == NULL) return NULL;
  if (val < tree->value) {
    tree->left = bstDelete(tree->left, val);
  } else if (val > tree->value) {
    tree->right = bstDelete(tree->right, val);
  } else {
    /* Joined before the free, since both child links are read from the node. */
    struct node *rest = bstJoin(tree->left, tree->right);
    free(tree);
    return rest;
  }
  return tree;
}

void bstFree(struct node *tree) {
  if (tree == NULL) return;
  bstFree(tree->left);
  bstFree(tree->right);
  free(tree);
}

int bstSize(struct node *tree) { return tree == NULL ? 0 : 1 + bstSize(tree->left) + bstSize(tree->right); }

int bstHeight(struct node *tree) {
  /* A leaf thus gets 1 + (-1) = 0. */
  if (tree == NULL) return -1;
  int left = bstHeight(tree->left);
  int right = bstHeight(tree->right);
  return 1 + (left > right ? left : right);
}

struct node *bstPrune(struct node *tree, int lo, int hi) {
  if (tree == NULL) return NULL;
  /* Children go first, so the node's links lead only to values in range when it is tested: with lo
     5, node 3 with children 1 and 6 loses 1, then gives its place to 6. */
  tree->left = bstPrune(tree->left, lo, hi);
  tree->right = bstPrune(tree->right, lo, hi);
  if (tree->value < lo || tree->value > hi) {
    /* Below lo its left subtree is empty by now, above hi its right one. */
    struct node *kept = tree->value < lo ? tree->right : tree->left;
    free(tree);
    return kept;
  }
  return tree;
}

static void showBstNode(struct node *tree) {
  if (tree != NULL) printf("%d ", tree->value);
}

void bstPreOrder(struct node *tree) {
  if (tree == NULL) return;
  showBstNode(tree);
  bstPreOrder(tree->left);
  bstPreOrder(tree->right);
}

void bstInOrder(struct node *tree) {
  if (tree == NULL) return;
  bstInOrder(tree->left);
  showBstNode(tree);
  bstInOrder(tree->right);
}

/* A root 2 with children 1 and 3 prints as 1 3 2 here, as 1 2 3 in-order and as 2 1 3 in
   pre-order. */
void bstPostOrder(struct node *tree) {
  if (tree == NULL) return;
  bstPostOrder(tree->left);
  bstPostOrder(tree->right);
  showBstNode(tree);
}
