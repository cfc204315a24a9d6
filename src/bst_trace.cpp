// SPDX-License-Identifier: MIT
// The plans of bst_trace.h: read-only walks that follow the steps of the
// operations in bst.cpp. No walk recurses: a tree may be as deep as it is
// large.
#include "bst_trace.h"

#include "bst.h"

namespace {

// The search for val as bstSearchPath tells it, and the node that holds val
// (NULL when none does).
const struct node *search(const struct node *tree, int val, BstSearchPath *path) {
  for (const struct node *current = tree; current != nullptr;) {
    path->visited.push_back(current->value);
    if (current->value == val) {
      path->found = true;
      return current;
    }
    current = val < current->value ? current->left : current->right;
  }
  return nullptr;
}

// The number of nodes of a subtree. bstSize only reads the tree; it takes
// it as every tree operation does.
size_t sizeOf(const struct node *tree) {
  return static_cast<size_t>(bstSize(const_cast<struct node *>(tree)));
}

}  // namespace

BstSearchPath bstSearchPath(const struct node *tree, int val) {
  BstSearchPath path;
  search(tree, val, &path);
  return path;
}

BstDeletePlan bstPlanDelete(const struct node *tree, int val) {
  BstDeletePlan plan;
  const struct node *doomed = search(tree, val, &plan.path);
  if (doomed == nullptr) return plan;
  plan.children = (doomed->left != nullptr) + (doomed->right != nullptr);
  if (plan.children == 1) plan.child = (doomed->left != nullptr ? doomed->left : doomed->right)->value;
  if (plan.children != 2) return plan;
  // bstJoin of the two subtrees: the smallest node on the right takes the place.
  const struct node *parent = doomed;
  const struct node *successor = doomed->right;
  plan.rightChild = successor->value;
  while (successor->left != nullptr) {
    parent = successor;
    successor = successor->left;
    plan.successorSteps++;
  }
  plan.successor = successor->value;
  plan.successorParent = parent->value;
  plan.successorHasRight = successor->right != nullptr;
  if (plan.successorHasRight) plan.successorRight = successor->right->value;
  return plan;
}

void bstFirstValues(const struct node *tree, size_t most, std::vector<int> &values) {
  std::vector<const struct node *> path;
  const struct node *current = tree;
  for (size_t taken = 0; taken < most && (current != nullptr || !path.empty()); taken++) {
    for (; current != nullptr; current = current->left) path.push_back(current);
    current = path.back();
    path.pop_back();
    values.push_back(current->value);
    current = current->right;
  }
}

namespace {

BstPruneCut cutOf(const struct node *removed, bool keepsRight) {
  BstPruneCut cut;
  cut.removed = removed->value;
  cut.keepsRight = keepsRight;
  cut.dropped = keepsRight ? removed->left : removed->right;
  const struct node *kept = keepsRight ? removed->right : removed->left;
  cut.hasKept = kept != nullptr;
  if (cut.hasKept) cut.kept = kept->value;
  cut.droppedSize = sizeOf(cut.dropped);
  return cut;
}

// The cuts along one side of a kept root: on the left only lo can cut, and a
// node below it gives its place to its right subtree; the right side mirrors.
void planSide(const struct node *keptRoot, bool leftSide, int bound, std::vector<BstPruneCut> &cuts) {
  const struct node *owner = keptRoot;
  const struct node *current = leftSide ? keptRoot->left : keptRoot->right;
  while (current != nullptr) {
    bool out = leftSide ? current->value < bound : current->value > bound;
    if (out) {
      BstPruneCut cut = cutOf(current, leftSide);
      cut.owner = owner->value;
      cut.ownerLeft = leftSide;  // along the left side every cut link is a left link
      cuts.push_back(cut);
      current = leftSide ? current->right : current->left;
    } else {
      owner = current;
      current = leftSide ? current->left : current->right;
    }
  }
}

}  // namespace

std::vector<BstPruneCut> bstPlanPrune(const struct node *tree, int lo, int hi) {
  std::vector<BstPruneCut> cuts;
  while (tree != nullptr && (tree->value < lo || tree->value > hi)) {
    bool keepsRight = tree->value < lo;
    BstPruneCut cut = cutOf(tree, keepsRight);
    cut.atRoot = true;
    cuts.push_back(cut);
    tree = keepsRight ? tree->right : tree->left;
  }
  if (tree == nullptr) return cuts;
  planSide(tree, true, lo, cuts);
  planSide(tree, false, hi, cuts);
  return cuts;
}
