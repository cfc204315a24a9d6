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

// The search of bstSearchPath kept from one search to the next, so that a
// deep tree costs little more than the operation it tells of. While the tree
// only gains leaves, the nodes on the last path keep their links: the next
// search goes down that path as far as it compares the same way as the last
// one, reading only the values kept, and walks the tree from there. The
// steps along the path (from node i to node i + 1, step i) come in runs of
// one direction, each step knowing where its run starts.
class BstPathWalker {
 public:
  // The search for val in tree. The path stays valid until the next call.
  const BstSearchPath &search(const struct node *tree, int val);
  // The node at the end of the last path (NULL after a search of the empty tree).
  const struct node *last() const { return nodes.empty() ? nullptr : nodes.back(); }
  // The first step of the run of step i of the last path.
  size_t runStart(size_t step) const { return runStarts[step]; }
  // The tree is about to lose the node at depth `depth` of the last path,
  // whatever hangs below it may move: only the nodes above it are kept.
  void keepAbove(size_t depth);
  // The tree changes in some other way: nothing is kept.
  void forget();

 private:
  std::vector<const struct node *> nodes;
  std::vector<size_t> runStarts;
  BstSearchPath path;
  int searched = 0;
};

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
  const struct node *replacement = nullptr;
};
// `replacement` is the node that takes the deleted one's place (the child
// or the successor; NULL for a leaf).
BstDeletePlan bstPlanDelete(const struct node *tree, int val);
BstDeletePlan bstPlanDelete(BstPathWalker &walker, const struct node *tree, int val);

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

// Up to `most` values of a subtree in in-order, appended to `values`
// (SIZE_MAX for all of them).
void bstFirstValues(const struct node *tree, size_t most, std::vector<int> &values);

#endif
