// SPDX-License-Identifier: MIT
// The plans of bst_trace.h: read-only walks that follow the steps of the
// operations in bst.cpp. No walk recurses: a tree may be as deep as it is
// large.
#include "bst_trace.h"

#include <algorithm>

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

const BstSearchPath &BstPathWalker::search(const struct node *tree, int val) {
  if (nodes.empty() || nodes[0] != tree) forget();
  if (!nodes.empty()) {
    // The first node on the path whose value lies between the two searched
    // values (either included) is where this search leaves the last one.
    unsigned lo = static_cast<unsigned>(std::min(val, searched));
    unsigned span = static_cast<unsigned>(std::max(val, searched)) - lo;
    const int *values = path.visited.data();
    size_t count = path.visited.size();
    size_t at = 0;
    constexpr size_t BLOCK = 16;  // tested a block at a time, without a branch for each value
    for (; at + BLOCK <= count; at += BLOCK) {
      unsigned inside = 0;
      for (size_t i = 0; i < BLOCK; i++) inside |= static_cast<unsigned>(values[at + i]) - lo <= span;
      if (inside != 0) break;
    }
    while (at<count &&static_cast<unsigned>(values[at]) - lo> span) at++;
    size_t keep = at < count ? at + 1 : count;
    nodes.resize(keep);
    path.visited.resize(keep);
    runStarts.resize(keep - 1);
  } else if (tree != nullptr) {
    nodes.push_back(tree);
    path.visited.push_back(tree->value);
  }
  path.found = false;
  searched = val;
  while (!nodes.empty()) {
    const struct node *current = nodes.back();
    if (current->value == val) {
      path.found = true;
      break;
    }
    const struct node *next = val < current->value ? current->left : current->right;
    if (next == nullptr) break;
    size_t step = runStarts.size();
    bool right = val > current->value;
    runStarts.push_back(step > 0 && right == (val > path.visited[step - 1]) ? runStarts[step - 1] : step);
    nodes.push_back(next);
    path.visited.push_back(next->value);
  }
  return path;
}

void BstPathWalker::keepAbove(size_t depth) {
  if (depth >= nodes.size()) return;
  nodes.resize(depth);
  path.visited.resize(depth);
  runStarts.resize(depth == 0 ? 0 : depth - 1);
}

void BstPathWalker::forget() {
  nodes.clear();
  path.visited.clear();
  runStarts.clear();
}

namespace {

// The rest of a delete plan, once the search has found the node doomed.
void planTheRest(const struct node *doomed, BstDeletePlan &plan) {
  plan.children = (doomed->left != nullptr) + (doomed->right != nullptr);
  if (plan.children == 1) {
    plan.replacement = doomed->left != nullptr ? doomed->left : doomed->right;
    plan.child = plan.replacement->value;
  }
  if (plan.children != 2) return;
  // bstJoin of the two subtrees: the smallest node on the right takes the place.
  const struct node *parent = doomed;
  const struct node *successor = doomed->right;
  plan.rightChild = successor->value;
  while (successor->left != nullptr) {
    parent = successor;
    successor = successor->left;
    plan.successorSteps++;
  }
  plan.replacement = successor;
  plan.successor = successor->value;
  plan.successorParent = parent->value;
  plan.successorHasRight = successor->right != nullptr;
  if (plan.successorHasRight) plan.successorRight = successor->right->value;
}

}  // namespace

BstDeletePlan bstPlanDelete(const struct node *tree, int val) {
  BstDeletePlan plan;
  const struct node *doomed = search(tree, val, &plan.path);
  if (doomed != nullptr) planTheRest(doomed, plan);
  return plan;
}

BstDeletePlan bstPlanDelete(BstPathWalker &walker, const struct node *tree, int val) {
  BstDeletePlan plan;
  plan.path = walker.search(tree, val);
  if (plan.path.found) planTheRest(walker.last(), plan);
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
