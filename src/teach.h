// SPDX-License-Identifier: MIT
// Teaching mode (--teach): what each "+", "-", "f" and "r" did to the tree,
// told on standard output in lines that begin with "# " after the command's
// result line, so that leaving those lines out gives the plain transcript;
// the changes kept for u and U (undo.h); the last path, for p to mark and
// the exports to show; the lesson's controls n (narration off and on) and a
// (a drawing after each change); and the commands of teaching mode only: g,
// succ, pred, min, max and L. A long stretch of steps of one kind is told by
// its first and last steps and how many lie between; a list of values is
// never cut. The shell calls every hook of the value commands whether
// teaching is on or not.
#ifndef TEACH_H
#define TEACH_H

#include <string>

#include "export.h"

struct node;

// Turns teaching on or off for the run, forgetting everything kept, with
// the narration on and the drawing after each change off: the shell calls it
// once its options are read. While teaching is off every other function here
// does nothing, and teachShowMarked and teachMarks return false.
void teachStart(bool on);

// Called right before the tree operation with the tree as it then is; the
// narration waits for teachExplain, which the shell calls after the result
// line. firstOfCommand starts a new "+", whose values make one change.
void teachBeforeInsert(const struct node *tree, int val, bool firstOfCommand);
void teachBeforeDelete(const struct node *tree, int val);
void teachBeforeFind(const struct node *tree, int val);
void teachBeforePrune(const struct node *tree, int lo, int hi);

// Prints the narration of the operation told last, if any (none while the
// narration is off), then the drawing of the tree when the operation changed
// it and the drawing after each change is on.
void teachExplain();

// u and U: undo or redo the last change, then say what it was in one line
// ("Undid - 30", the command as typed, or that there is nothing to undo) and
// what moved.
void teachUndo(struct node **tree);
void teachRedo(struct node **tree);

// n and a: turn the narration, or the drawing after each change, off when
// on and on when off, and say which ("Narration off").
void teachToggleNarration();
void teachToggleDrawing();

// g KIND COUNT [SEED]: replaces the tree by a generated one, kept for u.
// kind is "random" (count distinct values from seed; hasSeed false picks
// one and tells it), "sorted" (1 to count in increasing order), "zigzag" (1,
// count, 2, count - 1, ...) or "perfect" (count is the height); command is
// the line as typed. Prints the error line of a bad kind or count itself.
void teachGenerate(struct node **tree, const char *kind, int count, bool hasSeed, int seed,
                   const std::string &command);

// succ and pred: the in-order successor (or predecessor) of val, held or not.
void teachNeighbour(struct node *tree, int val, bool successor);

// min and max.
void teachExtreme(struct node *tree, bool smallest);

// L: the level-order traversal.
void teachLevelOrder(struct node *tree);

// The path of the last "+", "-", "f", succ, pred, min or max as p marks it,
// for an export: false when there is none.
bool teachMarks(struct node *tree, ExportMarks *marks);

// p at a terminal: draws tree on standard output with the last path marked,
// its labels in bold and the one found, inserted or moved up in bold green;
// the characters are the plain drawing's. Only when there is such a path,
// colour is allowed (NO_COLOR unset or empty, and a terminal that shows more
// than text) and the drawing fits the window; otherwise returns false and
// writes nothing.
bool teachShowMarked(struct node *tree);

// Forgets everything kept: the run is over.
void teachEnd();

#endif
