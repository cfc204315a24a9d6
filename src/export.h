// SPDX-License-Identifier: MIT
// The tree written to a file, for a report or a slide: a name ending in
// ".dot" gets Graphviz DOT, one ending in ".svg" an SVG picture of the
// drawing, any other name the drawing exactly as bstShow writes it. The file
// is written beside its name and renamed into place when complete, so the
// name never holds half a file; a symbolic link of that name is replaced,
// not followed.
#ifndef EXPORT_H
#define EXPORT_H

struct node;

// Writes tree to the file named path. Returns 0, or the errno of what failed
// (no file is left under path then, nor beside it).
int exportTree(struct node *tree, const char *path);

#endif
