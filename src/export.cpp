// SPDX-License-Identifier: MIT
// Writing the tree out (export.h): DOT, SVG or the plain drawing.
#include "export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bst.h"
#include "file_write.h"

namespace {

bool endsWithFolded(std::string_view name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;
  std::string_view end = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < end.size(); i++) {
    char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

bool marked(const ExportMarks *marks, int value) {
  return marks != nullptr && std::binary_search(marks->values.begin(), marks->values.end(), value);
}

bool focused(const ExportMarks *marks, int value) {
  return marks != nullptr && marks->hasFocus && marks->focus == value;
}

constexpr char BLUE[] = "#5b7db1";
constexpr char PATH_COLOUR[] = "#c77c00";
constexpr char PATH_FILL[] = "#fff1c1";
constexpr char FOCUS_COLOUR[] = "#2e8b2e";
constexpr char FOCUS_FILL[] = "#c9f2c9";

// Graphviz places the children of a node in the order of its edges
// (ordering=out). Each node with children gets three: the left child, an
// invisible middle one that keeps the two apart, and the right child, with
// an invisible placeholder for a missing one. The invisible edges weigh
// more, so that Graphviz keeps them straight: every left child is then drawn
// left of its parent and every right child right of it, in large trees too.
void writeDot(struct node *tree, const ExportMarks *marks, FILE *out) {
  fprintf(out,
          "digraph BST {\n  graph [ordering=out, nodesep=0.3];\n"
          "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#eef3fb\", color=\"%s\", "
          "fontname=\"DejaVu Sans Mono\"];\n  edge [color=\"%s\", arrowhead=none];\n",
          BLUE, BLUE);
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
    if (focused(marks, current->value)) {
      fprintf(
          out,
          "  \"%d\" [fillcolor=\"%s\", color=\"%s\", penwidth=2.5, fontname=\"DejaVu Sans Mono Bold\"];\n",
          current->value, FOCUS_FILL, FOCUS_COLOUR);
    } else if (marked(marks, current->value)) {
      fprintf(out, "  \"%d\" [fillcolor=\"%s\", color=\"%s\", penwidth=2];\n", current->value, PATH_FILL,
              PATH_COLOUR);
    } else {
      fprintf(out, "  \"%d\";\n", current->value);
    }
    if (current->left == nullptr && current->right == nullptr) continue;
    for (struct node *child : {current->left, static_cast<struct node *>(nullptr), current->right}) {
      if (child == nullptr) {
        invisible(current->value);
      } else if (marked(marks, current->value) && marked(marks, child->value)) {
        fprintf(out, "  \"%d\" -> \"%d\" [color=\"%s\", penwidth=3];\n", current->value, child->value,
                PATH_COLOUR);
      } else {
        fprintf(out, "  \"%d\" -> \"%d\";\n", current->value, child->value);
      }
    }
    if (current->right != nullptr) pending.push_back(current->right);
    if (current->left != nullptr) pending.push_back(current->left);
  }
  fputs("}\n", out);
}

// The SVG's layout: every depth on one row, and each value's column its
// place in the in-order, so that left to right is the sorted order whatever
// the shape. Two values of one depth are never neighbours in the in-order
// (their nearest common ancestor lies between them), so columns half a box
// apart keep the boxes of a row apart. All lengths are whole units.
constexpr long DIGIT_WIDTH = 10;  // of a digit at FONT_SIZE in a monospace font, rounded up
constexpr long FONT_SIZE = 16;
constexpr long BOX_PADDING = 5;  // on each side of a label
constexpr long BOX_HEIGHT = 24;
constexpr long BOX_GAP = 8;    // between two boxes of one row
constexpr long ROW_STEP = 48;  // from one depth to the next, at least
constexpr long MARGIN = 16;
constexpr long WIDEST = 3;           // how many times its height a picture is at most, by stretching its rows
constexpr long LONGEST_SIDE = 4000;  // of the picture's size on a page, in pixels

// One node placed: its value, depth, in-order place and parent's index.
struct Placed {
  int value;
  long depth;
  long rank;
  long parent;  // -1 for the root
};

// The nodes in pre-order, each with its depth, parent and in-order place.
std::vector<Placed> placeNodes(struct node *tree) {
  std::vector<Placed> placed;
  std::vector<long> leftOf;
  std::vector<long> rightOf;
  struct Pending {
    struct node *node;
    long depth;
    long parent;
    bool left;
  };
  std::vector<Pending> pending;
  if (tree != nullptr) pending.push_back({tree, 0, -1, false});
  while (!pending.empty()) {
    Pending item = pending.back();
    pending.pop_back();
    long index = static_cast<long>(placed.size());
    placed.push_back({item.node->value, item.depth, 0, item.parent});
    leftOf.push_back(-1);
    rightOf.push_back(-1);
    if (item.parent >= 0) (item.left ? leftOf : rightOf)[static_cast<size_t>(item.parent)] = index;
    if (item.node->right != nullptr) pending.push_back({item.node->right, item.depth + 1, index, false});
    if (item.node->left != nullptr) pending.push_back({item.node->left, item.depth + 1, index, true});
  }
  // The in-order of the placed tree, by index.
  std::vector<long> path;
  long current = placed.empty() ? -1 : 0;
  long rank = 0;
  while (current >= 0 || !path.empty()) {
    for (; current >= 0; current = leftOf[static_cast<size_t>(current)]) path.push_back(current);
    current = path.back();
    path.pop_back();
    placed[static_cast<size_t>(current)].rank = rank++;
    current = rightOf[static_cast<size_t>(current)];
  }
  return placed;
}

long labelLength(int value) { return static_cast<long>(std::to_string(value).size()); }

void writeSvg(struct node *tree, const ExportMarks *marks, FILE *out) {
  std::vector<Placed> placed = placeNodes(tree);
  long longest = 1;
  long depths = 0;
  for (const Placed &node : placed) {
    longest = std::max(longest, labelLength(node.value));
    depths = std::max(depths, node.depth + 1);
  }
  long widestBox = longest * DIGIT_WIDTH + 2 * BOX_PADDING;
  long columnStep = (widestBox + BOX_GAP + 1) / 2;
  long count = static_cast<long>(placed.size());
  long width = 2 * MARGIN + widestBox + std::max(0L, count - 1) * columnStep;
  long rowStep = ROW_STEP;
  if (depths > 1) {
    long tallest =
        (width + WIDEST - 1) / WIDEST - 2 * MARGIN - BOX_HEIGHT;  // the height the rows should fill
    rowStep = std::max(ROW_STEP, (tallest + depths - 2) / (depths - 1));
  }
  long height = 2 * MARGIN + BOX_HEIGHT + std::max(0L, depths - 1) * rowStep;
  long shownWidth = width;
  long shownHeight = height;
  if (std::max(width, height) > LONGEST_SIDE) {
    double scale = static_cast<double>(LONGEST_SIDE) / static_cast<double>(std::max(width, height));
    shownWidth = std::max(1L, static_cast<long>(static_cast<double>(width) * scale + 0.5));
    shownHeight = std::max(1L, static_cast<long>(static_cast<double>(height) * scale + 0.5));
  }
  auto x = [&](const Placed &node) { return MARGIN + widestBox / 2 + node.rank * columnStep; };
  auto y = [&](const Placed &node) { return MARGIN + BOX_HEIGHT / 2 + node.depth * rowStep; };
  fprintf(out,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%ld\" height=\"%ld\" viewBox=\"0 0 %ld %ld\">\n"
          "<rect width=\"%ld\" height=\"%ld\" fill=\"white\"/>\n"
          "<g stroke=\"%s\" stroke-width=\"2\" stroke-linecap=\"round\">\n",
          shownWidth, shownHeight, width, height, width, height, BLUE);
  // Each edge from the centre of its parent's box to its child's, under the
  // boxes; those of the path over the others.
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1)
      fprintf(out, "</g>\n<g stroke=\"%s\" stroke-width=\"5\" stroke-linecap=\"round\">\n", PATH_COLOUR);
    for (const Placed &node : placed) {
      if (node.parent < 0) continue;
      const Placed &parent = placed[static_cast<size_t>(node.parent)];
      bool onPath = marked(marks, node.value) && marked(marks, parent.value);
      if (onPath != (pass == 1)) continue;
      fprintf(out, "<line x1=\"%ld\" y1=\"%ld\" x2=\"%ld\" y2=\"%ld\"/>\n", x(parent), y(parent), x(node),
              y(node));
    }
  }
  fprintf(out,
          "</g>\n<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"%ld\" "
          "text-anchor=\"middle\">\n",
          FONT_SIZE);
  for (const Placed &node : placed) {
    long boxWidth = labelLength(node.value) * DIGIT_WIDTH + 2 * BOX_PADDING;
    bool focus = focused(marks, node.value);
    bool onPath = marked(marks, node.value);
    const char *fill = focus ? FOCUS_FILL : onPath ? PATH_FILL : "#eef3fb";
    const char *stroke = focus ? FOCUS_COLOUR : onPath ? PATH_COLOUR : BLUE;
    fprintf(out,
            "<rect x=\"%ld\" y=\"%ld\" width=\"%ld\" height=\"%ld\" rx=\"6\" fill=\"%s\" stroke=\"%s\" "
            "stroke-width=\"%s\"/>\n"
            "<text x=\"%ld\" y=\"%ld\" fill=\"#1b1b1b\"%s>%d</text>\n",
            x(node) - boxWidth / 2, y(node) - BOX_HEIGHT / 2, boxWidth, BOX_HEIGHT, fill, stroke,
            onPath ? "3" : "1.5", x(node), y(node) + FONT_SIZE * 3 / 8, focus ? " font-weight=\"bold\"" : "",
            node.value);
  }
  fputs("</g>\n</svg>\n", out);
}

void writeDrawing(struct node *tree, FILE *out) {
  struct BstDrawing *drawing = bstDrawingStart(tree);
  if (drawing != nullptr) bstDrawingWrite(drawing, out, nullptr);
  bstDrawingEnd(drawing);
}

}  // namespace

ExportFormat exportFormatOfName(const char *name) {
  if (endsWithFolded(name, ".dot")) return ExportFormat::dot;
  if (endsWithFolded(name, ".svg")) return ExportFormat::svg;
  return ExportFormat::text;
}

bool exportFormatNamed(const char *word, ExportFormat *format) {
  if (strcmp(word, "dot") == 0) {
    *format = ExportFormat::dot;
  } else if (strcmp(word, "svg") == 0) {
    *format = ExportFormat::svg;
  } else if (strcmp(word, "text") == 0) {
    *format = ExportFormat::text;
  } else {
    return false;
  }
  return true;
}

void exportWrite(struct node *tree, ExportFormat format, const ExportMarks *marks, FILE *out) {
  if (format == ExportFormat::dot) writeDot(tree, marks, out);
  if (format == ExportFormat::svg) writeSvg(tree, marks, out);
  if (format == ExportFormat::text) writeDrawing(tree, out);
}

// True when path names the file that fd has open (as /dev/stdout does).
bool namesOpenFile(const char *path, int fd) {
  struct stat named;
  struct stat open;
  return stat(path, &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

int exportTree(struct node *tree, const char *path, ExportFormat format, const ExportMarks *marks) {
  // The file the answers go to is written through their own stream, after
  // them, never replaced under them.
  if (namesOpenFile(path, STDOUT_FILENO)) {
    exportWrite(tree, format, marks, stdout);
    return fflush(stdout) == 0 ? 0 : errno;
  }
  if (namesOpenFile(path, STDERR_FILENO)) {
    fflush(stdout);
    exportWrite(tree, format, marks, stderr);
    return fflush(stderr) == 0 ? 0 : errno;
  }
  // Made whole in memory first: running out of memory while it is made
  // ends the run before any file is touched.
  char *text = nullptr;
  size_t size = 0;
  FILE *made = open_memstream(&text, &size);
  if (made == nullptr) return ENOMEM;  // all that it can lack
  exportWrite(tree, format, marks, made);
  bool complete = fflush(made) == 0 && !ferror(made);  // a memory stream fails only for memory
  complete = fclose(made) == 0 && complete;
  int failure = complete ? writeOverFile(path, [&](FILE *out) { fwrite(text, 1, size, out); }) : ENOMEM;
  free(text);
  return failure;
}

bool exportNamesFifo(const char *path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISFIFO(status.st_mode);
}
