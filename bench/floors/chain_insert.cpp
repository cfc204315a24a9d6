// SPDX-License-Identifier: MIT
// The floor of W2's insertions: the same values into a tree of the shell's
// own node records (C++ only for the header that declares them), each one
// malloc block, by a plain iterative BST insert that walks from the root to
// the end of its path. It reads and prints nothing. "chain" inserts 1..N in order (W2's chain to the right);
// "balanced" inserts the same values in the order of w2-balanced.txt, where
// every walk is short, which is the part of a run to take away.
//
//   bst-floor-chain chain|balanced N
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bst.h"

static struct node *newRecord(int val) {
  struct node *fresh = static_cast<struct node *>(malloc(sizeof *fresh));
  if (fresh == NULL) exit(1);
  fresh->value = val;
  fresh->left = NULL;
  fresh->right = NULL;
  return fresh;
}

// The walk goes from node to node, not from link to link: a walk through the
// links loads each one again and takes 1.3 times as long on a chain.
static struct node *insert(struct node *tree, int val) {
  if (tree == NULL) return newRecord(val);
  struct node *current = tree;
  for (;;) {
    if (val < current->value) {
      if (current->left == NULL) {
        current->left = newRecord(val);
        break;
      }
      current = current->left;
    } else if (val > current->value) {
      if (current->right == NULL) {
        current->right = newRecord(val);
        break;
      }
      current = current->right;
    } else {
      break;  // already held
    }
  }
  return tree;
}

// 1..n in the breadth-first order of the middles of ranges: the middle of
// [1, n], then the middles of the halves left and right of it, and so on.
// bench/make_workloads.py writes w2-balanced.txt in the same order.
static void balancedOrder(int *values, int n) {
  int(*ranges)[2] = static_cast<int(*)[2]>(malloc(static_cast<size_t>(n) * sizeof *ranges));
  if (ranges == NULL) exit(1);
  int head = 0, tail = 0, count = 0;
  ranges[tail][0] = 1, ranges[tail][1] = n, tail++;
  while (head < tail) {
    int lo = ranges[head][0], hi = ranges[head][1];
    head++;
    int mid = lo + (hi - lo) / 2;
    values[count++] = mid;
    if (lo < mid) ranges[tail][0] = lo, ranges[tail][1] = mid - 1, tail++;
    if (mid < hi) ranges[tail][0] = mid + 1, ranges[tail][1] = hi, tail++;
  }
  free(ranges);
}

static int countNodes(const struct node *tree) {
  return tree == NULL ? 0 : 1 + countNodes(tree->left) + countNodes(tree->right);
}

int main(int argc, char **argv) {
  int n = argc == 3 ? atoi(argv[2]) : 0;
  bool chain = argc == 3 && strcmp(argv[1], "chain") == 0;
  if (n < 1 || (!chain && strcmp(argv[1], "balanced") != 0)) {
    fprintf(stderr, "usage: %s chain|balanced N\n", argv[0]);
    return 2;
  }
  int *values = static_cast<int *>(malloc(static_cast<size_t>(n) * sizeof *values));
  if (values == NULL) return 1;
  if (chain) {
    for (int i = 0; i < n; i++) values[i] = i + 1;
  } else {
    balancedOrder(values, n);
  }
  struct node *tree = NULL;
  for (int i = 0; i < n; i++) tree = insert(tree, values[i]);
  // The count keeps the tree observable, so no insert can be optimized away.
  return countNodes(tree) == n ? 0 : 1;
}
