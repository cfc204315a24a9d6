// SPDX-License-Identifier: MIT
// The tree written out for a report or a slide: Graphviz DOT, an SVG
// picture, or the drawing exactly as bstShow writes it. DOT and SVG can show
// a path (the one p marks at a terminal): its nodes and edges stand out, and
// the value it found, inserted or moved up more.
#ifndef EXPORT_H
#define EXPORT_H

#include <cstdio>
#include <vector>

struct node;

enum class ExportFormat { text, dot, svg };

// The format of a file name: ".dot" and ".svg" in any case of letters, the
// drawing for any other name.
ExportFormat exportFormatOfName(const char *name);

// The format a word names ("dot", "svg" or "text", as written); false for
// any other word.
bool exportFormatNamed(const char *word, ExportFormat *format);

// The nodes of a path, by value, in increasing order, and the one of them
// that stands out most (when hasFocus).
struct ExportMarks {
  std::vector<int> values;
  bool hasFocus = false;
  int focus = 0;
};

// Writes tree on out in format, with the marks when not NULL (the drawing
// has none).
void exportWrite(struct node *tree, ExportFormat format, const ExportMarks *marks, FILE *out);

// Writes tree to the file named path as writeOverFile (file_write.h) does:
// never replacing a device, a FIFO or a link. Returns 0, or the errno of
// what failed (ENXIO: a FIFO that no process reads; ENOMEM: memory ran out
// before any file was touched).
int exportTree(struct node *tree, const char *path, ExportFormat format, const ExportMarks *marks);

// True when path names a FIFO (through any symbolic links).
bool exportNamesFifo(const char *path);

#endif
