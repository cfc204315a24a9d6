// SPDX-License-Identifier: MIT
// Writing the tree to a file (export.h): DOT, SVG or the plain drawing.
#include "export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bst.h"
#include "file_write.h"

namespace {

bool endsWith(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Graphviz places the children of a node in the order of its edges
// (ordering=out). Each node with children gets three: the left child, an
// invisible middle one that keeps the two apart, and the right child, with
// an invisible placeholder for a missing one. The invisible edges weigh
// more, so that Graphviz keeps them straight: every left child is then drawn
// left of its parent and every right child right of it, in large trees too.
void writeDot(struct node *tree, FILE *out) {
  fputs(
      "digraph BST {\n  graph [ordering=out, nodesep=0.3];\n"
      "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#eef3fb\", color=\"#5b7db1\", "
      "fontname=\"DejaVu Sans Mono\"];\n  edge [color=\"#5b7db1\", arrowhead=none];\n",
      out);
  std::vector<struct node *> pending;
  if (tree != nullptr) pending.push_back(tree);
  long placeholders = 0;
  auto invisible = [&](int parent) {
    fprintf(out,
            "  \"nil%ld\" [style=invis, label=\"\", width=0.2];\n  \"%d\" -> \"nil%ld\" [style=invis, "
            "weight=5];\n",
            placeholders, parent, placeholders);
    placeholders++;
  };
  while (!pending.empty()) {
    struct node *current = pending.back();
    pending.pop_back();
    fprintf(out, "  \"%d\";\n", current->value);
    if (current->left == nullptr && current->right == nullptr) continue;
    for (struct node *child : {current->left, static_cast<struct node *>(nullptr), current->right}) {
      if (child != nullptr) {
        fprintf(out, "  \"%d\" -> \"%d\";\n", current->value, child->value);
      } else {
        invisible(current->value);
      }
    }
    if (current->right != nullptr) pending.push_back(current->right);
    if (current->left != nullptr) pending.push_back(current->left);
  }
  fputs("}\n", out);
}

// The layout of the drawing, one character cell CELL_WIDTH by CELL_HEIGHT
// pixels, as on a terminal: each label a <text> in a rounded box where the
// drawing has it, each edge one line, drawn under the boxes, from the centre
// of its parent's label to the centre of its child's, along the drawing's
// diagonal.
constexpr double CELL_WIDTH = 12;
constexpr double CELL_HEIGHT = 24;
constexpr double MARGIN = 16;
constexpr double BOX_PADDING = 4;  // around a label's characters
constexpr double BOX_HEIGHT = 22;

double pixelX(double column) { return MARGIN + column * CELL_WIDTH; }
double pixelY(double row) { return MARGIN + row * CELL_HEIGHT; }
double labelMiddle(const BstPlacedLabel &label) { return pixelX(label.column + label.length / 2.0); }
double rowMiddle(int row) { return pixelY(row + 0.5); }

void writeSvg(struct node *tree, FILE *out) {
  std::vector<BstPlacedLabel> labels = bstDrawingLabels(tree);
  int columns = 0;
  int rows = 0;
  for (const BstPlacedLabel &label : labels) {
    columns = std::max(columns, label.column + label.length);
    rows = std::max(rows, label.row + 1);
  }
  double width = pixelX(columns) + MARGIN;
  double height = pixelY(rows) + MARGIN;
  fprintf(out,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\">\n"
          "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
          "<g stroke=\"#5b7db1\" stroke-width=\"2\" stroke-linecap=\"round\">\n",
          width, height, width, height);
  // Labels come in pre-order: a node's children follow it, each after the
  // whole subtree of the one before. A stack of the nodes still waiting for
  // children finds each one's parent.
  std::vector<const BstPlacedLabel *> waiting;
  for (const BstPlacedLabel &label : labels) {
    if (!waiting.empty()) {
      const BstPlacedLabel *parent = waiting.back();
      fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\"/>\n", labelMiddle(*parent),
              rowMiddle(parent->row), labelMiddle(label), rowMiddle(label.row));
      bool leftChild = label.centre < parent->centre;
      // A parent with two children waits once more, for its right one.
      if (!leftChild || !parent->hasRight) waiting.pop_back();
    }
    if (label.hasLeft || label.hasRight) waiting.push_back(&label);
  }
  fputs(
      "</g>\n<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"18\" "
      "text-anchor=\"middle\">\n",
      out);
  for (const BstPlacedLabel &label : labels) {
    double boxWidth = label.length * CELL_WIDTH + 2 * BOX_PADDING;
    fprintf(out,
            "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"6\" fill=\"#eef3fb\" "
            "stroke=\"#5b7db1\" stroke-width=\"1.5\"/>\n"
            "<text x=\"%g\" y=\"%g\" fill=\"#1b1b1b\">%d</text>\n",
            labelMiddle(label) - boxWidth / 2, rowMiddle(label.row) - BOX_HEIGHT / 2, boxWidth, BOX_HEIGHT,
            labelMiddle(label), rowMiddle(label.row) + 6, label.value);
  }
  fputs("</g>\n</svg>\n", out);
}

void writeDrawing(struct node *tree, FILE *out) {
  struct BstDrawing *drawing = bstDrawingStart(tree);
  if (drawing != nullptr) bstDrawingWrite(drawing, out, nullptr);
  bstDrawingEnd(drawing);
}

// The mode a file created by open(path, O_CREAT, 0666) gets.
mode_t createdFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int exportTree(struct node *tree, const char *path) {
  struct stat existing;
  if (lstat(path, &existing) == 0 && S_ISDIR(existing.st_mode)) return EISDIR;
  std::string_view name = path;
  void (*write)(struct node *, FILE *) = endsWith(name, ".dot")   ? writeDot
                                         : endsWith(name, ".svg") ? writeSvg
                                                                  : writeDrawing;
  return replaceFile(path, createdFileMode(), [&](FILE *out) { write(tree, out); });
}
