// SPDX-License-Identifier: MIT
// Undo and redo of the tree's changes (undo.h). Values are unique in the
// tree, so a node is found again by its value; the nodes put back are made
// with newNode, as any node of the tree is.
#include "undo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "bst.h"

namespace {

// Where bstDelete put things, enough to put them back and tell it.
struct DeletedPlace {
  int children = 0;
  bool hasParent = false;
  int parent = 0;
  int child = 0;  // the child or the successor that took the place
  bool successorWasRightChild = false;
  int successorParent = 0;
  bool successorHadRight = false;
  int successorRight = 0;
};

// A cut of a prune with a copy of what it dropped, owned by the change until
// an undo splices it back into the tree.
struct KeptCut {
  BstPruneCut cut;
  struct node *droppedCopy = nullptr;
};

struct Change {
  ChangeKind kind = ChangeKind::insert;
  std::string command;
  std::vector<int> values;       // as in ChangeSummary
  DeletedPlace place;            // of a remove
  std::vector<KeptCut> cuts;     // of a prune, made when it is done or redone
  struct node *other = nullptr;  // of a replace: the tree not in use

  Change() = default;
  Change(Change &&from) noexcept
      : kind(from.kind),
        command(std::move(from.command)),
        values(std::move(from.values)),
        place(from.place),
        cuts(std::move(from.cuts)),
        other(std::exchange(from.other, nullptr)) {}
  Change &operator=(Change &&from) noexcept {
    if (this != &from) {
      release();
      kind = from.kind;
      command = std::move(from.command);
      values = std::move(from.values);
      place = from.place;
      cuts = std::move(from.cuts);
      other = std::exchange(from.other, nullptr);
    }
    return *this;
  }
  ~Change() { release(); }
  void releaseCopies() {
    for (KeptCut &kept : cuts) bstFree(kept.droppedCopy);
    cuts.clear();
  }
  void release() {
    releaseCopies();
    bstFree(other);
    other = nullptr;
  }
};

// The last UNDO_STEPS changes, oldest first, in a ring: keeping one more
// drops the oldest without moving the others. Vectors, not a deque: a deque
// allocates when it is made, before main, where running out of memory could
// not be reported.
class Changes {
 public:
  bool empty() const { return count == 0; }
  Change &back() { return items[(first + count - 1) % items.size()]; }
  // Keeps change; when full, the oldest is dropped and its command stored
  // through dropped.
  bool push(Change &&change, std::string *dropped) {
    if (count < items.size()) {
      items[(first + count) % items.size()] = std::move(change);
      count++;
      return false;
    }
    if (items.size() < UNDO_STEPS) {  // first is 0 until the ring is full
      items.push_back(std::move(change));
      count++;
      return false;
    }
    *dropped = items[first].command;
    items[first] = std::move(change);  // the newest, in the oldest's place
    first = (first + 1) % items.size();
    return true;
  }
  Change pop() {
    Change change = std::move(back());
    back() = Change();
    count--;
    return change;
  }
  void clear() {
    items.clear();
    first = 0;
    count = 0;
  }

 private:
  std::vector<Change> items;
  size_t first = 0;
  size_t count = 0;
};

Changes undoable;
std::vector<Change> redoable;
bool insertOpen = false;       // the last change is a "+" still being made
std::vector<int> typedValues;  // the values of the "+" being run, as read
bool droppedOnce = false;      // a change was forgotten in this run
bool droppedNotice = false;    // and it is still to be told
std::string droppedCommand;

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
  std::string dropped;
  if (undoable.push(std::move(change), &dropped) && !droppedOnce) {
    droppedOnce = true;
    droppedNotice = true;
    droppedCommand = dropped;
  }
}

std::vector<KeptCut> copiesOf(const std::vector<BstPruneCut> &cuts) {
  std::vector<KeptCut> kept;
  kept.reserve(cuts.size());
  for (const BstPruneCut &cut : cuts) kept.push_back({cut, copyOf(cut.dropped)});
  return kept;
}

// Every value a prune took out, in increasing order.
std::vector<int> valuesOfCuts(const std::vector<KeptCut> &cuts) {
  std::vector<int> values;
  for (const KeptCut &kept : cuts) {
    values.push_back(kept.cut.removed);
    bstFirstValues(kept.droppedCopy, SIZE_MAX, values);
  }
  std::sort(values.begin(), values.end());
  return values;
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
  struct node **link = linkTo(tree, place.child);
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
  summary.command = change.command;
  summary.values = change.values;
  if (change.kind == ChangeKind::insert || change.kind == ChangeKind::remove) summary.moved = change.values;
  if (change.kind == ChangeKind::prune) summary.moved = valuesOfCuts(change.cuts);
  const DeletedPlace &place = change.place;
  summary.children = place.children;
  summary.hasParent = place.hasParent;
  summary.parent = place.parent;
  summary.child = place.child;
  summary.successorWasRightChild = place.successorWasRightChild;
  summary.successorParent = place.successorParent;
  summary.successorHadRight = place.successorHadRight;
  summary.successorRight = place.successorRight;
  return summary;
}

std::string commandOf(char code, const std::vector<int> &values) {
  std::string text(1, code);
  for (int value : values) {
    text += ' ';
    text += std::to_string(value);
  }
  return text;
}

}  // namespace

void undoRecordInsert(int val, bool alreadyHeld, bool firstOfCommand) {
  if (firstOfCommand) {
    insertOpen = false;
    typedValues.clear();
  }
  typedValues.push_back(val);
  if (insertOpen) undoable.back().command += ' ' + std::to_string(val);
  if (alreadyHeld) return;
  if (!insertOpen) {
    Change change;
    change.kind = ChangeKind::insert;
    change.command = commandOf('+', typedValues);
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
  change.command = commandOf('-', {val});
  change.values = {val};
  const std::vector<int> &visited = plan.path.visited;
  change.place.children = plan.children;
  change.place.hasParent = visited.size() > 1;
  if (change.place.hasParent) change.place.parent = visited[visited.size() - 2];
  change.place.child = plan.children == 2 ? plan.successor : plan.child;
  change.place.successorWasRightChild = plan.successorSteps == 0;
  change.place.successorParent = plan.successorParent;
  change.place.successorHadRight = plan.successorHasRight;
  change.place.successorRight = plan.successorRight;
  keep(std::move(change));
}

void undoRecordPrune(const std::vector<BstPruneCut> &cuts, int lo, int hi) {
  insertOpen = false;
  if (cuts.empty()) return;
  Change change;
  change.kind = ChangeKind::prune;
  change.command = commandOf('r', {lo, hi});
  change.values = {lo, hi};
  change.cuts = copiesOf(cuts);
  keep(std::move(change));
}

void undoRecordReplace(struct node *old, size_t oldSize, size_t newSize, const std::string &command) {
  insertOpen = false;
  Change change;
  change.kind = ChangeKind::replace;
  change.command = command;
  change.values = {static_cast<int>(std::min<size_t>(oldSize, INT_MAX)),
                   static_cast<int>(std::min<size_t>(newSize, INT_MAX))};
  change.other = old;
  keep(std::move(change));
}

bool undoLast(struct node **tree, ChangeSummary *summary) {
  insertOpen = false;
  if (undoable.empty()) return false;
  Change change = undoable.pop();
  if (change.kind == ChangeKind::prune) {
    *summary = summaryOf(change);  // while the copies are the change's
    undoPrune(tree, change);
  } else {
    if (change.kind == ChangeKind::insert) undoInsert(tree, change);
    if (change.kind == ChangeKind::remove) undoRemove(tree, change);
    if (change.kind == ChangeKind::replace) std::swap(*tree, change.other);
    *summary = summaryOf(change);
  }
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
  } else if (change.kind == ChangeKind::prune) {
    int lo = change.values[0];
    int hi = change.values[1];
    change.cuts = copiesOf(bstPlanPrune(*tree, lo, hi));
    *tree = bstPrune(*tree, lo, hi);
  } else {
    std::swap(*tree, change.other);
  }
  *summary = summaryOf(change);
  std::string dropped;
  undoable.push(std::move(change), &dropped);  // the redo list keeps what is left of it
  return true;
}

bool undoDroppedOldest(std::string *command) {
  if (!droppedNotice) return false;
  droppedNotice = false;
  *command = droppedCommand;
  return true;
}

void undoForgetAll() {
  undoable.clear();
  redoable.clear();
  insertOpen = false;
  typedValues.clear();
  droppedOnce = false;
  droppedNotice = false;
  droppedCommand.clear();
}
