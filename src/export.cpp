// SPDX-License-Identifier: MIT
// Writing the tree to a file (export.h): DOT, SVG or the plain drawing.
#include "export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bst.h"

namespace {

bool endsWith(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Graphviz lays a child out left or right of its parent by the order of its
// edges (ordering=out); an invisible placeholder stands for a missing child
// beside one that is there, so that a lone child is not drawn straight below.
void writeDot(struct node *tree, FILE *out) {
  fputs("digraph BST {\n  graph [ordering=out];\n  node [shape=circle, fontname=\"Helvetica\"];\n", out);
  std::vector<struct node *> pending;
  if (tree != nullptr) pending.push_back(tree);
  long placeholders = 0;
  while (!pending.empty()) {
    struct node *current = pending.back();
    pending.pop_back();
    fprintf(out, "  \"%d\";\n", current->value);
    if (current->left == nullptr && current->right == nullptr) continue;
    for (struct node *child : {current->left, current->right}) {
      if (child != nullptr) {
        fprintf(out, "  \"%d\" -> \"%d\";\n", current->value, child->value);
      } else {
        fprintf(out, "  \"nil%ld\" [style=invis];\n  \"%d\" -> \"nil%ld\" [style=invis];\n", placeholders,
                current->value, placeholders);
        placeholders++;
      }
    }
    if (current->right != nullptr) pending.push_back(current->right);
    if (current->left != nullptr) pending.push_back(current->left);
  }
  fputs("}\n", out);
}

// The layout of the drawing, one character cell CELL_WIDTH by CELL_HEIGHT
// pixels, as a terminal's: each label a <text> centred where the drawing
// has it, each edge one line from under its parent's label to above its
// child's.
constexpr int CELL_WIDTH = 12;
constexpr int CELL_HEIGHT = 24;
constexpr int MARGIN = 16;

void writeSvg(struct node *tree, FILE *out) {
  std::vector<BstPlacedLabel> labels = bstDrawingLabels(tree);
  int columns = 0;
  int rows = 0;
  for (const BstPlacedLabel &label : labels) {
    columns = std::max(columns, label.column + label.length);
    rows = std::max(rows, label.row + 1);
  }
  int width = columns * CELL_WIDTH + 2 * MARGIN;
  int height = rows * CELL_HEIGHT + 2 * MARGIN;
  fprintf(out,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
          "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
          "<g stroke=\"#4a6fa5\" stroke-width=\"2\" stroke-linecap=\"round\">\n",
          width, height, width, height);
  auto x = [](double column) { return MARGIN + column * CELL_WIDTH; };
  auto y = [](double row) { return MARGIN + row * CELL_HEIGHT; };
  for (const BstPlacedLabel &label : labels) {
    // A "/" or "\" fills its cell corner to corner: the edge runs from the
    // first one's upper end to the last one's lower end.
    int last = label.edgeRows;
    if (label.hasLeft) {
      fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\"/>\n", x(label.centre), y(label.row + 1),
              x(label.centre - last), y(label.row + 1 + last));
    }
    if (label.hasRight) {
      fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\"/>\n", x(label.centre + 1), y(label.row + 1),
              x(label.centre + 1 + last), y(label.row + 1 + last));
    }
  }
  fputs(
      "</g>\n<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"18\" "
      "text-anchor=\"middle\" fill=\"#1b1b1b\">\n",
      out);
  for (const BstPlacedLabel &label : labels) {
    fprintf(out, "<text x=\"%g\" y=\"%g\">%d</text>\n", x(label.column + label.length / 2.0),
            y(label.row + 0.75), label.value);
  }
  fputs("</g>\n</svg>\n", out);
}

void writeDrawing(struct node *tree, FILE *out) {
  struct BstDrawing *drawing = bstDrawingStart(tree);
  while (drawing != nullptr && !ferror(out) && bstDrawingWriteLine(drawing, out)) {
  }
  bstDrawingEnd(drawing);
}

// The name's folder, with its slash, or "" for the current one.
std::string folderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The mode a file created by open(path, O_CREAT, 0666) gets.
mode_t createdFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int exportTree(struct node *tree, const char *path) {
  std::string name(path);
  struct stat existing;
  if (lstat(path, &existing) == 0 && S_ISDIR(existing.st_mode)) return EISDIR;
  std::string temporary = folderOf(name) + ".bst-tester-export.XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return errno;
  FILE *out = fdopen(fd, "w");
  if (out == nullptr) {
    int failure = errno;
    close(fd);
    unlink(temporary.c_str());
    return failure;
  }
  // mkstemp makes the file for its owner alone; a file written by name gets
  // the mode any new file gets. One it cannot set is no reason to fail.
  static_cast<void>(fchmod(fd, createdFileMode()));
  errno = 0;
  if (endsWith(name, ".dot")) {
    writeDot(tree, out);
  } else if (endsWith(name, ".svg")) {
    writeSvg(tree, out);
  } else {
    writeDrawing(tree, out);
  }
  int failure = 0;
  if (fflush(out) != 0 || ferror(out)) failure = errno != 0 ? errno : EIO;
  if (failure == 0 && fsync(fd) != 0) failure = errno;
  if (fclose(out) != 0 && failure == 0) failure = errno;
  if (failure == 0 && rename(temporary.c_str(), path) != 0) failure = errno;
  if (failure != 0) unlink(temporary.c_str());
  return failure;
}
