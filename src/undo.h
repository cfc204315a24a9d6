// SPDX-License-Identifier: MIT
// The changes made to the tree, kept to be undone and redone: a "+" of any
// number of values, a "-" and an "r" that changed something. Each is
// recorded right before the tree operation makes it, from the plan of
// bst_trace.h, and holds only what that change moved or took out: the values
// a "+" added, the place of a deleted value, copies of what a prune dropped.
// Undoing restores the tree's exact shape; redoing runs the operation again.
// The last UNDO_STEPS changes are kept; a new change clears what was undone.
#ifndef UNDO_H
#define UNDO_H

#include <cstddef>
#include <vector>

#include "bst_trace.h"

struct node;

constexpr size_t UNDO_STEPS = 1000;

enum class ChangeKind { insert, remove, prune };

// A change as u and U tell it. `values`: for an insert, the values it added
// in order; for a remove, the value; for a prune, lo and hi. `moved`: how
// many values the undo or redo put back or took out, and `firstMoved` the
// smallest few of them, in order.
struct ChangeSummary {
  ChangeKind kind = ChangeKind::insert;
  std::vector<int> values;
  size_t moved = 0;
  std::vector<int> firstMoved;
};

// Before bstInsert(tree, val). The values of one "+" make one change:
// firstOfCommand starts it. A value the tree already holds adds nothing.
void undoRecordInsert(int val, bool alreadyHeld, bool firstOfCommand);

// Before bstDelete(tree, val), with the plan of that call.
void undoRecordDelete(const BstDeletePlan &plan, int val);

// Before bstPrune(tree, lo, hi), with the plan of that call.
void undoRecordPrune(const std::vector<BstPruneCut> &cuts, int lo, int hi);

// Undoes the last change kept, storing the new root through tree, and tells
// what it was. False, with the tree unchanged, when there is none.
bool undoLast(struct node **tree, ChangeSummary *summary);

// Makes again the last change undone. False, with the tree unchanged, when
// there is none.
bool redoLast(struct node **tree, ChangeSummary *summary);

// Forgets every change kept and frees what they hold.
void undoForgetAll();

#endif
