// SPDX-License-Identifier: MIT
// Teaching mode (--teach): what each "+", "-", "f" and "r" did to the tree,
// told on standard output in lines that begin with "# " after the command's
// result line, so that leaving those lines out gives the plain transcript;
// the changes kept for u and U (undo.h); and the last path, for p to mark.
// A long path is told by its first and last steps and how many lie between.
#ifndef TEACH_H
#define TEACH_H

#include <vector>

struct node;

// Called right before the tree operation with the tree as it then is; the
// narration waits for teachExplain, which the shell calls after the result
// line. firstOfCommand starts a new "+", whose values make one change.
void teachBeforeInsert(const struct node *tree, int val, bool firstOfCommand);
void teachBeforeDelete(const struct node *tree, int val);
void teachBeforeFind(const struct node *tree, int val);
void teachBeforePrune(const struct node *tree, int lo, int hi);

// Prints the narration of the operation told last, if any.
void teachExplain();

// u and U: undo or redo the last change, then say what it was in one line
// ("Undid - 30", or that there is nothing to undo) and what moved.
void teachUndo(struct node **tree);
void teachRedo(struct node **tree);

// The values on the path of the last "+", "-" or "f", root first, and the
// one it found, inserted or moved up (hasFocus false when none); empty after
// any other change.
struct TeachPath {
  std::vector<int> values;
  bool hasFocus = false;
  int focus = 0;
};
const TeachPath &teachLastPath();

// p at a terminal: draws tree on standard output with the last path marked,
// its labels in bold and the one found, inserted or moved up in bold green;
// the characters are the plain drawing's. Only when there is a path, colour
// is allowed (NO_COLOR unset or empty, TERM set and not "dumb") and the
// drawing fits the window; otherwise returns false and writes nothing.
bool teachShowMarked(struct node *tree);

// Forgets everything: the run is over (or starts again).
void teachReset();

#endif
