// SPDX-License-Identifier: MIT
// Teaching mode (--teach): what each "+", "-", "f" and "r" did to the tree,
// told on standard output in lines that begin with "# " after the command's
// result line, so that leaving those lines out gives the plain transcript;
// the changes kept for u and U (undo.h); and the last path, for p to mark.
// A long path is told by its first and last steps and how many lie between.
// The shell calls every function here whether teaching is on or not.
#ifndef TEACH_H
#define TEACH_H

struct node;

// Turns teaching on or off for the run, forgetting everything kept: the
// shell calls it once its options are read. While teaching is off every
// other function here does nothing, and teachShowMarked returns false.
void teachStart(bool on);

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

// p at a terminal: draws tree on standard output with the path of the last
// "+", "-" or "f" marked, its labels in bold and the one found, inserted or
// moved up in bold green; the characters are the plain drawing's. Only when
// there is such a path, colour is allowed (NO_COLOR unset or empty, and a
// terminal that shows more than text) and the drawing fits the window;
// otherwise returns false and writes nothing.
bool teachShowMarked(struct node *tree);

// Forgets everything kept: the run is over.
void teachEnd();

#endif
