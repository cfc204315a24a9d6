// SPDX-License-Identifier: MIT
// What the tree operations of bst.h walk and do, told as data: the values a
// search visits, and what bstDelete and bstPrune would take out and move,
// read from a tree without changing it. Each plan follows the rules of its
// operation in bst.cpp (leaf insertion keeping a value once, a node with two
// children replaced by its in-order successor, prune keeping the relative
// places of what it keeps), so a caller can tell or undo what the operation
// then does.
#ifndef BST_TRACE_H
#define BST_TRACE_H

#include <cstddef>
#include <vector>

struct node;

// The nodes a search for a value visits, from the root: each compared with
// the value in turn. The last one holds the value when found; otherwise the
// search ended below it, where bstInsert would put the value (on the left
// when the value is smaller). Empty for the empty tree.
struct BstSearchPath {
  std::vector<int> visited;
  bool found = false;
};
BstSearchPath bstSearchPath(const struct node *tree, int val);

// What bstDelete(tree, val) does. With the value held, the node that holds
// it has `children` children; with one, that child (`child`) moves up into
// its place. With two, its in-order successor takes the place: the smallest
// value of its right subtree, reached from its right child (`rightChild`)
// by `successorSteps` steps to the left, hanging under `successorParent`
// (the deleted value itself when the steps are 0); its own right subtree,
// when it has one (`successorRight`), moves up to where it was.
struct BstDeletePlan {
  BstSearchPath path;
  int children = 0;
  int child = 0;
  int rightChild = 0;
  int successor = 0;
  size_t successorSteps = 0;
  int successorParent = 0;
  bool successorHasRight = false;
  int successorRight = 0;
};
BstDeletePlan bstPlanDelete(const struct node *tree, int val);

// One node that bstPrune takes out, in the order it takes them. The node
// hangs on the root pointer (atRoot) or on one link of a node that stays
// (owner, ownerLeft); its subtree on the kept side takes its place there
// (rooted at `kept`, when hasKept), and its other subtree, `dropped` (NULL for none), of `droppedSize` nodes,
// goes whole. `dropped` points into the tree and is valid only until the
// tree next changes.
struct BstPruneCut {
  bool atRoot = false;
  int owner = 0;
  bool ownerLeft = false;
  int removed = 0;
  bool keepsRight = false;  // its right subtree stays (it was below lo)
  bool hasKept = false;
  int kept = 0;
  const struct node *dropped = nullptr;
  size_t droppedSize = 0;
};
std::vector<BstPruneCut> bstPlanPrune(const struct node *tree, int lo, int hi);

// Up to `most` values of a subtree in in-order, appended to `values`.
void bstFirstValues(const struct node *tree, size_t most, std::vector<int> &values);

#endif
