// SPDX-License-Identifier: MIT
// The changes made to the tree, kept to be undone and redone: a "+" of any
// number of values, a "-" and an "r" that changed something, and a "g" that
// replaced the tree. Each is recorded right before the tree operation makes
// it, from the plan of bst_trace.h, and holds only what that change moved or
// took out: the values a "+" added, the place of a deleted value, copies of
// what a prune dropped, the tree a "g" replaced. Undoing restores the tree's
// exact shape; redoing runs the operation again (or puts the generated tree
// back). The last UNDO_STEPS changes are kept; a new change clears what was
// undone.
#ifndef UNDO_H
#define UNDO_H

#include <cstddef>
#include <string>
#include <vector>

#include "bst_trace.h"

struct node;

constexpr size_t UNDO_STEPS = 1000;

enum class ChangeKind { insert, remove, prune, replace };

// A change as u and U tell it. `command`: the command as it was typed, each
// value as read ("+ 5 5 6"). `values`: for an insert, the values it added in
// order; for a remove, the value; for a prune, lo and hi; for a replace, the
// sizes of the tree before and after. `moved`: the values the undo or redo
// put back or took out, in increasing order (an insert's in the order they
// went in). For a remove, the places it relinks: `children` of the deleted
// value, `parent` its parent (hasParent false at the root), `child` the
// child or successor that took its place, the successor's old parent and
// right child.
struct ChangeSummary {
  ChangeKind kind = ChangeKind::insert;
  std::string command;
  std::vector<int> values;
  std::vector<int> moved;
  int children = 0;
  bool hasParent = false;
  int parent = 0;
  int child = 0;
  bool successorWasRightChild = false;
  int successorParent = 0;
  bool successorHadRight = false;
  int successorRight = 0;
};

// Before bstInsert(tree, val). The values of one "+" make one change:
// firstOfCommand starts it. A value the tree already holds adds nothing, but
// is part of the command as typed.
void undoRecordInsert(int val, bool alreadyHeld, bool firstOfCommand);

// Before bstDelete(tree, val), with the plan of that call.
void undoRecordDelete(const BstDeletePlan &plan, int val);

// Before bstPrune(tree, lo, hi), with the plan of that call.
void undoRecordPrune(const std::vector<BstPruneCut> &cuts, int lo, int hi);

// A "g": the change keeps `old`, the tree it replaced (the change owns it),
// of oldSize values, and the command as typed.
void undoRecordReplace(struct node *old, size_t oldSize, size_t newSize, const std::string &command);

// Undoes the last change kept, storing the new root through tree, and tells
// what it was. False, with the tree unchanged, when there is none.
bool undoLast(struct node **tree, ChangeSummary *summary);

// Makes again the last change undone. False, with the tree unchanged, when
// there is none.
bool redoLast(struct node **tree, ChangeSummary *summary);

// True once, right after the first time that a change was forgotten to keep
// the last UNDO_STEPS; *command is then the command of the one forgotten.
bool undoDroppedOldest(std::string *command);

// Forgets every change kept and frees what they hold.
void undoForgetAll();

#endif
