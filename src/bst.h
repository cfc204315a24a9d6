// SPDX-License-Identifier: MIT
// The tree module: a binary search tree of int values, its traversals and
// its ASCII-art drawing. Every operation accepts the empty tree (NULL).
//
// Running out of memory ends the process: "error: out of memory" goes to
// standard error and the exit status is 1. Besides bstInsert and newNode,
// which allocate nodes, bstSize, bstHeight, the three traversals, bstShow and
// bstDrawingStart can end so too: their walks keep an explicit stack as deep as the
// tree, and the drawing allocates a layout record per node. bstSearch, bstJoin,
// bstDelete, bstFree and bstPrune allocate nothing and cannot fail.
#ifndef BST_H
#define BST_H

#include <cstdio>
#include <vector>

struct node {
  int value;
  struct node *left;   // values smaller than value; NULL where there is none
  struct node *right;  // values larger than value; NULL where there is none
};

// Returns the root of the tree with val added; a value the tree already holds
// is not stored twice. The old root must not be used again.
struct node *bstInsert(struct node *tree, int val);

// Returns a new childless node holding val, one malloc block that the tree it
// joins owns.
struct node *newNode(int val);

// True when some node of tree holds val. Changes nothing.
bool bstSearch(struct node *tree, int val);

// Returns the root of one tree holding the nodes of both. Every value of t1
// must be smaller than every value of t2. Neither old root is used again.
struct node *bstJoin(struct node *t1, struct node *t2);

// Returns the root of the tree without val (unchanged when val is not held);
// the removed node is freed. A node with two children gives its place to its
// in-order successor. The old root must not be used again.
struct node *bstDelete(struct node *tree, int val);

// Frees every node of tree; the tree must not be used afterwards.
void bstFree(struct node *tree);

// The number of nodes.
int bstSize(struct node *tree);

// The height in edges: -1 for the empty tree, 0 for a single node.
int bstHeight(struct node *tree);

// Returns the root of the tree that keeps only the values in [lo, hi]; the
// removed nodes are freed, the kept ones keep their relative places. With lo
// greater than hi nothing is kept. The old root must not be used again.
struct node *bstPrune(struct node *tree, int lo, int hi);

// Draws tree on standard output, one line per row; nothing for the empty tree.
void bstShow(struct node *tree);

// How the drawings on standard output reach its file, set once before the
// first: with bytes 0, the default, in large pieces, the writes left to the
// stream's own blocks; otherwise in writes of at most bytes, each full piece
// written at once to the descriptor, the stream flushed before it (for a
// reader that must not wait for a whole block of a drawing that comes faster
// than it reads), and a drawing's last, shorter piece left to the stream.
// Drawings on other streams go in pieces of at most bytes, never flushed.
void bstSetDrawingWrites(size_t bytes);

// Print the values on standard output in their order, each followed by one
// blank, with no line end of their own.
void bstPreOrder(struct node *tree);
void bstInOrder(struct node *tree);
void bstPostOrder(struct node *tree);

// The same, asking stop (when not NULL) before each value: once it returns
// true, no more values are printed. Returns true when every value was.
bool bstPreOrderUntil(struct node *tree, bool (*stop)());
bool bstInOrderUntil(struct node *tree, bool (*stop)());
bool bstPostOrderUntil(struct node *tree, bool (*stop)());

// ---- A drawing on any stream ------------------------------------------------
//
// The drawing bstShow writes, laid out and measured first, then written on
// any stream, whole or a line at a time: for a caller that picks the stream
// by the drawing's size, or stops between lines. Its lines are its rows,
// then the warning line under a drawing of 1000 rows or more. bstShow itself
// is bstDrawingStart, bstDrawingWrite on standard output and bstDrawingEnd.
struct BstDrawing;

// Lays tree out and measures it; NULL for the empty tree, which draws
// nothing. The layout is a copy, freed by bstDrawingEnd: the tree may change
// meanwhile without changing the drawing.
struct BstDrawing *bstDrawingStart(struct node *tree);

// The length of the widest line, of a drawing of 1000 rows or more the
// widest of its first 1000 rows and the warning line, and the number of
// lines.
int bstDrawingWidth(const struct BstDrawing *drawing);
int bstDrawingLines(const struct BstDrawing *drawing);

// Writes the lines not written yet on out, until none is left, out has
// failed, or stop (when not NULL), asked before each line, returns true.
// Returns true when every line was written.
bool bstDrawingWrite(struct BstDrawing *drawing, FILE *out, bool (*stop)());

// Writes the next line, with its newline, on out; false when none was left.
bool bstDrawingWriteLine(struct BstDrawing *drawing, FILE *out);

// Frees the layout; NULL is allowed.
void bstDrawingEnd(struct BstDrawing *drawing);

// The drawing measures through module state: neither bstShow nor
// bstDrawingStart is re-entrant.

// ---- A drawing's labels, placed ----------------------------------------------
//
// Where the drawing of bstShow puts each label, for a caller that draws the
// same layout in another medium or marks some of its labels.

// A label on row `row` (0 at the top) from column `column`, `length`
// characters long. Its edges start from column `centre`: on the edgeRows
// rows below the label, row + i holds a "/" at centre - i when there is a
// left child and a "\" at centre + i when there is a right one.
struct BstPlacedLabel {
  int value;
  int row;
  int column;
  int length;
  int centre;
  int edgeRows;
  bool hasLeft;
  bool hasRight;
};

// Every label of the drawing of tree, in pre-order; none for the empty tree.
// Beyond the drawing's first 1000 rows the columns are those of the layout,
// which the written rows may not keep (labels that meet there follow each
// other).
std::vector<struct BstPlacedLabel> bstDrawingLabels(struct node *tree);

#endif
