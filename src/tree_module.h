// SPDX-License-Identifier: MIT
// The tree module the shell's commands call: our own (bst.h), or one loaded
// from a shared library at run time (--tree), which offers the same C
// interface on the same struct node. And the shape of any such tree, walked
// without trusting it, as one line of text.
#ifndef TREE_MODULE_H
#define TREE_MODULE_H

#include <string>

struct node;

// The operations of a tree module, as the shell calls them. A library's are
// called as they are; show and the traversals may be NULL, which means the
// shell's own: the drawing of bst.h, which draws any struct node tree, and
// the traversals that Ctrl-C stops.
struct TreeOps {
  struct node *(*insert)(struct node *tree, int val);
  bool (*search)(struct node *tree, int val);
  struct node *(*remove)(struct node *tree, int val);
  void (*release)(struct node *tree);
  int (*size)(struct node *tree);
  int (*height)(struct node *tree);
  struct node *(*prune)(struct node *tree, int lo, int hi);
  void (*show)(struct node *tree);
  void (*preOrder)(struct node *tree);
  void (*inOrder)(struct node *tree);
  void (*postOrder)(struct node *tree);
};

// Our own module: the operations of bst.h, show and the traversals NULL.
extern const TreeOps OWN_TREE;

// Opens the shared library at path (one without a slash is taken from the
// current folder, as ./path, not searched for on the system's library
// paths) and fills ops from it: bstInsert, bstSearch, bstDelete, bstFree,
// bstSize, bstHeight, bstPrune and the three traversals are required,
// bstShow is optional. Returns the empty string, or one line (without its
// newline) saying why the library cannot be used: dlopen's reason, or the
// functions it lacks. The library stays loaded for the rest of the run.
std::string loadTreeModule(const char *path, TreeOps *ops);

// The most nodes treeShape walks before it gives up with "more".
inline constexpr size_t SHAPE_NODES = 10000;

// The shape of tree in pre-order: each node's value, and "." for each empty
// subtree, one blank apart ("2 1 . . 3 . ." for 2 with the children 1 and
// 3; "." for the empty tree). "twice V" when the walk reaches a node that it
// has reached before (V that node's value: a cycle, or a node linked twice),
// "more" when the tree holds more than SHAPE_NODES nodes. Without its line
// end. The walk keeps its own stack: a tree of any depth is safe.
std::string treeShape(const struct node *tree);

// Writes treeShape(tree) and a line end to fd in one write(2), unbuffered.
// A write that fails is ignored, and a reader that has gone away does not
// end the run through SIGPIPE.
void writeShapeLine(int fd, const struct node *tree);

// The first node that a pre-order walk of tree reaches a second time, or NULL
// when it reaches every node once: only then is it a tree that can be drawn
// or walked without end. Of any depth, as treeShape.
const struct node *nodeReachedTwice(const struct node *tree);

#endif
