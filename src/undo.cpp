// SPDX-License-Identifier: MIT
// Undo and redo of the tree's changes (undo.h). Values are unique in the
// tree, so a node is found again by its value; the nodes put back are made
// with newNode, as any node of the tree is.
#include "undo.h"

#include <algorithm>
#include <utility>

#include "bst.h"

namespace {

// Where bstDelete put things, enough to put them back.
struct DeletedPlace {
  int children = 0;
  int child = 0;
  int successor = 0;
  bool successorWasRightChild = false;
  int successorParent = 0;
};

// A cut of a prune with a copy of what it dropped, owned by the change until
// an undo splices it back into the tree.
struct KeptCut {
  BstPruneCut cut;
  struct node *droppedCopy = nullptr;
};

struct Change {
  ChangeKind kind = ChangeKind::insert;
  std::vector<int> values;    // as in ChangeSummary
  DeletedPlace place;         // of a remove
  std::vector<KeptCut> cuts;  // of a prune, made when it is done or redone

  Change() = default;
  Change(Change &&other) noexcept = default;
  Change &operator=(Change &&other) noexcept = default;
  ~Change() { releaseCopies(); }
  void releaseCopies() {
    for (KeptCut &kept : cuts) bstFree(kept.droppedCopy);
    cuts.clear();
  }
};

// Vectors, not a deque: a deque allocates when it is made, before main, where
// running out of memory could not be reported.
std::vector<Change> undoable;
std::vector<Change> redoable;
bool insertOpen = false;  // the last change is a "+" still being made

struct node *copyOf(const struct node *tree) {
  if (tree == nullptr) return nullptr;
  struct node *root = newNode(tree->value);
  std::vector<std::pair<const struct node *, struct node *>> pending{{tree, root}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    if (from->left != nullptr) pending.push_back({from->left, to->left = newNode(from->left->value)});
    if (from->right != nullptr) pending.push_back({from->right, to->right = newNode(from->right->value)});
  }
  return root;
}

// The link that holds val, or the empty link where a search for it ends.
struct node **linkTo(struct node **root, int val) {
  struct node **link = root;
  while (*link != nullptr && (*link)->value != val)
    link = val < (*link)->value ? &(*link)->left : &(*link)->right;
  return link;
}

void keep(Change &&change) {
  redoable.clear();
  undoable.push_back(std::move(change));
  if (undoable.size() > UNDO_STEPS) undoable.erase(undoable.begin());  // moves UNDO_STEPS records
}

std::vector<KeptCut> copiesOf(const std::vector<BstPruneCut> &cuts) {
  std::vector<KeptCut> kept;
  kept.reserve(cuts.size());
  for (const BstPruneCut &cut : cuts) kept.push_back({cut, copyOf(cut.dropped)});
  return kept;
}

// The values a prune took out: the count, and the smallest few.
void summarizeCuts(const std::vector<KeptCut> &cuts, ChangeSummary *summary) {
  constexpr size_t FEW = 8;
  std::vector<int> some;
  for (const KeptCut &kept : cuts) {
    summary->moved += 1 + kept.cut.droppedSize;
    some.push_back(kept.cut.removed);
    bstFirstValues(kept.droppedCopy, FEW, some);
  }
  std::sort(some.begin(), some.end());
  some.resize(std::min(some.size(), FEW));
  summary->firstMoved = some;
}

void undoInsert(struct node **tree, const Change &change) {
  // The values went in as leaves; last in, first out, each is a leaf again.
  for (auto value = change.values.rbegin(); value != change.values.rend(); ++value) {
    *tree = bstDelete(*tree, *value);
  }
}

void undoRemove(struct node **tree, const Change &change) {
  int value = change.values[0];
  const DeletedPlace &place = change.place;
  struct node *restored = newNode(value);
  if (place.children == 0) {
    *linkTo(tree, value) = restored;
    return;
  }
  if (place.children == 1) {
    struct node **link = linkTo(tree, place.child);
    (place.child < value ? restored->left : restored->right) = *link;
    *link = restored;
    return;
  }
  // The successor came up from the right subtree; its right subtree had moved
  // up to where it was.
  struct node **link = linkTo(tree, place.successor);
  struct node *successor = *link;
  restored->left = successor->left;
  successor->left = nullptr;
  if (place.successorWasRightChild) {
    restored->right = successor;
  } else {
    struct node *parent = *linkTo(tree, place.successorParent);
    restored->right = successor->right;
    successor->right = parent->left;
    parent->left = successor;
  }
  *link = restored;
}

// The cuts in reverse order: each node goes back on the link it was cut
// from, over what took its place, with its dropped subtree on its other side.
void undoPrune(struct node **tree, Change &change) {
  struct node **link = nullptr;
  const BstPruneCut *previous = nullptr;
  for (auto kept = change.cuts.rbegin(); kept != change.cuts.rend(); ++kept) {
    const BstPruneCut &cut = kept->cut;
    bool sameLink = previous != nullptr && !previous->atRoot && !cut.atRoot && previous->owner == cut.owner &&
                    previous->ownerLeft == cut.ownerLeft;
    if (cut.atRoot) {
      link = tree;
    } else if (!sameLink) {
      struct node *owner = *linkTo(tree, cut.owner);
      link = cut.ownerLeft ? &owner->left : &owner->right;
    }
    struct node *restored = newNode(cut.removed);
    (cut.keepsRight ? restored->right : restored->left) = *link;
    (cut.keepsRight ? restored->left : restored->right) = kept->droppedCopy;
    kept->droppedCopy = nullptr;
    *link = restored;
    previous = &cut;
  }
  change.cuts.clear();
}

ChangeSummary summaryOf(const Change &change) {
  ChangeSummary summary;
  summary.kind = change.kind;
  summary.values = change.values;
  if (change.kind == ChangeKind::insert) {
    summary.moved = change.values.size();
    summary.firstMoved = change.values;
  } else if (change.kind == ChangeKind::remove) {
    summary.moved = 1;
    summary.firstMoved = change.values;
  } else {
    summarizeCuts(change.cuts, &summary);
  }
  return summary;
}

}  // namespace

void undoRecordInsert(int val, bool alreadyHeld, bool firstOfCommand) {
  if (firstOfCommand) insertOpen = false;
  if (alreadyHeld) return;
  if (!insertOpen) {
    Change change;
    change.kind = ChangeKind::insert;
    keep(std::move(change));
    insertOpen = true;
  }
  undoable.back().values.push_back(val);
}

void undoRecordDelete(const BstDeletePlan &plan, int val) {
  insertOpen = false;
  if (!plan.path.found) return;
  Change change;
  change.kind = ChangeKind::remove;
  change.values = {val};
  change.place = {plan.children, plan.child, plan.successor, plan.successorSteps == 0, plan.successorParent};
  keep(std::move(change));
}

void undoRecordPrune(const std::vector<BstPruneCut> &cuts, int lo, int hi) {
  insertOpen = false;
  if (cuts.empty()) return;
  Change change;
  change.kind = ChangeKind::prune;
  change.values = {lo, hi};
  change.cuts = copiesOf(cuts);
  keep(std::move(change));
}

bool undoLast(struct node **tree, ChangeSummary *summary) {
  insertOpen = false;
  if (undoable.empty()) return false;
  Change change = std::move(undoable.back());
  undoable.pop_back();
  *summary = summaryOf(change);
  if (change.kind == ChangeKind::insert) undoInsert(tree, change);
  if (change.kind == ChangeKind::remove) undoRemove(tree, change);
  if (change.kind == ChangeKind::prune) undoPrune(tree, change);
  redoable.push_back(std::move(change));
  return true;
}

bool redoLast(struct node **tree, ChangeSummary *summary) {
  insertOpen = false;
  if (redoable.empty()) return false;
  Change change = std::move(redoable.back());
  redoable.pop_back();
  if (change.kind == ChangeKind::insert) {
    for (int value : change.values) *tree = bstInsert(*tree, value);
  } else if (change.kind == ChangeKind::remove) {
    *tree = bstDelete(*tree, change.values[0]);
  } else {
    int lo = change.values[0];
    int hi = change.values[1];
    change.cuts = copiesOf(bstPlanPrune(*tree, lo, hi));
    *tree = bstPrune(*tree, lo, hi);
  }
  *summary = summaryOf(change);
  undoable.push_back(std::move(change));  // the redo list keeps what is left of it
  return true;
}

void undoForgetAll() {
  undoable.clear();
  redoable.clear();
  insertOpen = false;
}
