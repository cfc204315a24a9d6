// SPDX-License-Identifier: MIT
// The narration of teaching mode (teach.h), worded from the plans of
// bst_trace.h.
#include "teach.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bst.h"
#include "bst_trace.h"
#include "pager.h"
#include "undo.h"

namespace {

constexpr size_t MOST_STEPS = 8;  // a longer walk is told by its ends
constexpr size_t ENDS = 3;        // steps told at each end of a long walk
constexpr size_t FEW_VALUES = 5;  // values named in a list of gone or moved ones

// The values on the path of the last "+", "-" or "f", root first, and the
// one it found, inserted or moved up (hasFocus false when none); empty after
// any other change.
struct TeachPath {
  std::vector<int> values;
  bool hasFocus = false;
  int focus = 0;
};

bool teaching = false;             // --teach: everything else here is on
std::vector<std::string> pending;  // the narration of the operation told last
TeachPath lastPath;

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
  char line[512];
  va_list args;
  va_start(args, pattern);
  vsnprintf(line, sizeof line, pattern, args);
  va_end(args);
  return line;
}

// "10 15 20", or the first few of a longer list and "...".
std::string listOf(const std::vector<int> &values, size_t total) {
  std::string text;
  for (size_t i = 0; i < values.size() && i < FEW_VALUES; i++) {
    if (i > 0) text += ' ';
    text += std::to_string(values[i]);
  }
  if (total > FEW_VALUES) text += " ...";
  return text;
}

const char *valuesWord(size_t count) { return count == 1 ? "value" : "values"; }

// Adds count lines, lineAt(i) making the i-th; more than MOST_STEPS are
// told by the first and last few, and the count of those between in the
// line `between` (a pattern of one %zu).
template <typename LineAt>
void tellBounded(size_t count, LineAt lineAt, const char *between) {
  bool bounded = count > MOST_STEPS;
  for (size_t i = 0; i < count; i++) {
    if (bounded && i >= ENDS && i < count - ENDS) {
      if (i == ENDS) pending.push_back(format(between, count - 2 * ENDS));
      continue;
    }
    pending.push_back(lineAt(i));
  }
}

// The comparison at one node, and where it leads.
std::string stepLine(int val, int at, const char *whereTo) {
  return format("# %d %c %d: %s", val, val < at ? '<' : '>', at, whereTo);
}

// The steps of a search for val, each comparison and where it leads; when
// the value is missing, the last says which child is missing and ends with
// `missingEnd`.
void tellSearch(const BstSearchPath &path, int val, const char *missingEnd) {
  const std::vector<int> &visited = path.visited;
  size_t count = path.found ? visited.size() - 1 : visited.size();
  auto line = [&](size_t i) {
    int at = visited[i];
    bool left = val < at;
    if (i + 1 < visited.size()) {
      std::string to = format("%s to %d%s", left ? "left" : "right", visited[i + 1],
                              path.found && i + 2 == visited.size() ? ", found" : "");
      return stepLine(val, at, to.c_str());
    }
    std::string end = format("%d has no %s child%s", at, left ? "left" : "right", missingEnd);
    return stepLine(val, at, end.c_str());
  };
  tellBounded(count, line, "# ... %zu more steps ...");
}

void tellFoundAtRoot(const BstSearchPath &path, int val) {
  if (path.found && path.visited.size() == 1) pending.push_back(format("# %d is the root, found", val));
}

void markPath(const BstSearchPath &path, bool hasFocus, int focus) {
  lastPath.values = path.visited;
  lastPath.hasFocus = hasFocus;
  lastPath.focus = focus;
}

void tellDelete(const BstDeletePlan &plan, int val) {
  int child = plan.child;
  if (plan.children == 0) {
    pending.push_back(format("# %d is a leaf: it is simply taken out", val));
    return;
  }
  if (plan.children == 1) {
    pending.push_back(format("# %d has one child: %d moves up into its place, with its subtree", val, child));
    return;
  }
  int successor = plan.successor;
  pending.push_back(format("# %d has two children: its in-order successor takes its place", val));
  if (plan.successorSteps == 0) {
    pending.push_back(
        format("# the successor is the smallest value right of %d: its right child %d, "
               "which has no left child",
               val, successor));
    pending.push_back(plan.successorHasRight
                          ? format("# %d moves up into %d's place, keeping its right subtree", successor, val)
                          : format("# %d moves up into %d's place", successor, val));
    return;
  }
  std::string lefts = plan.successorSteps == 1 ? "left" : format("left %zu times", plan.successorSteps);
  pending.push_back(format("# the successor is the smallest value right of %d: right to %d, then %s to %d",
                           val, plan.rightChild, lefts.c_str(), successor));
  pending.push_back(
      format("# %d moves up from under %d into %d's place", successor, plan.successorParent, val));
  if (plan.successorHasRight) {
    pending.push_back(
        format("# %d's right child %d moves up to where %d was", successor, plan.successorRight, successor));
  }
}

std::string cutLine(const BstPruneCut &cut, int lo, int hi) {
  std::string line = cut.keepsRight ? format("# %d < %d: %d goes", cut.removed, lo, cut.removed)
                                    : format("# %d > %d: %d goes", cut.removed, hi, cut.removed);
  if (cut.dropped != nullptr) {
    std::vector<int> some;
    bstFirstValues(cut.dropped, FEW_VALUES, some);
    line += format(" with its %s subtree whole (%zu %s: %s)", cut.keepsRight ? "left" : "right",
                   cut.droppedSize, valuesWord(cut.droppedSize), listOf(some, cut.droppedSize).c_str());
  }
  if (cut.hasKept)
    line += format("; its %s child %d moves up into its place", cut.keepsRight ? "right" : "left", cut.kept);
  return line;
}

void tellPrune(const std::vector<BstPruneCut> &cuts, size_t held, int lo, int hi) {
  if (held == 0) {
    pending.push_back("# the BST is empty: nothing to remove");
    return;
  }
  if (cuts.empty()) {
    pending.push_back(format("# every value lies in [%d, %d]: nothing goes", lo, hi));
    return;
  }
  if (lo > hi)
    pending.push_back(format("# %d > %d: no value lies in [%d, %d], so every value goes", lo, hi, lo, hi));
  size_t gone = 0;
  std::vector<int> some;
  for (const BstPruneCut &cut : cuts) {
    gone += 1 + cut.droppedSize;
    some.push_back(cut.removed);
    bstFirstValues(cut.dropped, FEW_VALUES, some);
  }
  tellBounded(
      cuts.size(), [&](size_t i) { return cutLine(cuts[i], lo, hi); },
      "# ... %zu more nodes go the same way ...");
  std::sort(some.begin(), some.end());
  size_t kept = held - gone;
  std::string stay = kept == 0   ? std::string("the BST is empty now")
                     : kept == 1 ? std::string("1 value stays")
                                 : format("%zu values stay, each in its place", kept);
  pending.push_back(
      format("# %zu %s gone (%s); %s", gone, valuesWord(gone), listOf(some, gone).c_str(), stay.c_str()));
}

// "+ 5 3", "- 30", "r 25 60": the change as a command.
std::string commandOf(const ChangeSummary &summary) {
  std::string text = summary.kind == ChangeKind::insert   ? "+"
                     : summary.kind == ChangeKind::remove ? "-"
                                                          : "r";
  for (int value : summary.values) {
    text += ' ';
    text += std::to_string(value);
  }
  return text;
}

void tellUndoOrRedo(bool undo, const ChangeSummary &summary) {
  printf("%s %s\n", undo ? "Undid" : "Redid", commandOf(summary).c_str());
  std::string moved = listOf(summary.firstMoved, summary.moved);
  const char *word = valuesWord(summary.moved);
  if (summary.kind == ChangeKind::remove) {
    printf("# %d is %s\n", summary.values[0], undo ? "back where it was" : "deleted again");
  } else if (summary.kind == ChangeKind::insert) {
    printf("# %zu %s %s: %s\n", summary.moved, word, undo ? "taken out" : "inserted again", moved.c_str());
  } else {
    const char *back = summary.moved == 1 ? "back in its place" : "back in their places";
    printf("# %zu %s %s: %s\n", summary.moved, word, undo ? back : "pruned again", moved.c_str());
  }
  lastPath = TeachPath();
}

constexpr char MARK_PATH[] = "\x1b[1m";
constexpr char MARK_FOCUS[] = "\x1b[1;32m";
constexpr char MARK_END[] = "\x1b[0m";

bool colourAllowed() {
  const char *noColor = getenv("NO_COLOR");
  return (noColor == nullptr || *noColor == '\0') && terminalShowsMoreThanText();
}

// The rows of the plain drawing, as bstShow writes them.
std::vector<std::string> plainRows(struct BstDrawing *drawing) {
  char *text = nullptr;
  size_t size = 0;
  FILE *rows = open_memstream(&text, &size);
  if (rows == nullptr) return {};
  bstDrawingWrite(drawing, rows, nullptr);
  fclose(rows);
  std::vector<std::string> lines;
  for (const char *line = text; line < text + size;) {
    const char *end = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(text + size - line)));
    if (end == nullptr) end = text + size;
    lines.emplace_back(line, end);
    line = end + 1;
  }
  free(text);
  return lines;
}

// Writes one row with the marks put around the labels of marked values,
// which lie at the columns the layout gives them (the row is checked to hold
// each label there; one that does not is left as it is).
void writeMarkedRow(const std::string &row, std::vector<const BstPlacedLabel *> &labels,
                    const std::vector<int> &marked) {
  std::sort(labels.begin(), labels.end(), [](auto *a, auto *b) { return a->column < b->column; });
  size_t written = 0;
  for (const BstPlacedLabel *label : labels) {
    size_t column = static_cast<size_t>(label->column);
    size_t length = static_cast<size_t>(label->length);
    bool there = column >= written && column + length <= row.size() &&
                 row.compare(column, length, std::to_string(label->value)) == 0;
    if (!there || !std::binary_search(marked.begin(), marked.end(), label->value)) continue;
    bool focus = lastPath.hasFocus && label->value == lastPath.focus;
    fwrite(row.data() + written, 1, column - written, stdout);
    printf("%s%.*s%s", focus ? MARK_FOCUS : MARK_PATH, label->length, row.data() + column, MARK_END);
    written = column + length;
  }
  fwrite(row.data() + written, 1, row.size() - written, stdout);
  putchar('\n');
}

}  // namespace

bool teachShowMarked(struct node *tree) {
  if (!teaching || lastPath.values.empty() || !colourAllowed()) return false;
  struct BstDrawing *drawing = bstDrawingStart(tree);
  if (drawing == nullptr) return false;
  std::vector<std::string> lines =
      drawingFitsTheWindow(drawing) ? plainRows(drawing) : std::vector<std::string>();
  bstDrawingEnd(drawing);
  if (lines.empty()) return false;
  std::vector<BstPlacedLabel> labels = bstDrawingLabels(tree);
  std::vector<std::vector<const BstPlacedLabel *>> byRow(lines.size());
  for (const BstPlacedLabel &label : labels) {
    if (static_cast<size_t>(label.row) < byRow.size())
      byRow[static_cast<size_t>(label.row)].push_back(&label);
  }
  std::vector<int> marked = lastPath.values;
  std::sort(marked.begin(), marked.end());
  for (size_t row = 0; row < lines.size(); row++) writeMarkedRow(lines[row], byRow[row], marked);
  return true;
}

void teachBeforeInsert(const struct node *tree, int val, bool firstOfCommand) {
  if (!teaching) return;
  BstSearchPath path = bstSearchPath(tree, val);
  undoRecordInsert(val, path.found, firstOfCommand);
  pending.clear();
  if (path.visited.empty()) {
    pending.push_back(format("# the BST was empty: %d is its root now", val));
  } else {
    std::string goesThere = format(", %d goes there", val);
    tellSearch(path, val, goesThere.c_str());
    tellFoundAtRoot(path, val);
    if (path.found) pending.push_back(format("# %d is already in the BST, so nothing changes", val));
  }
  markPath(path, true, val);
  if (!path.found) lastPath.values.push_back(val);
}

void teachBeforeDelete(const struct node *tree, int val) {
  if (!teaching) return;
  BstDeletePlan plan = bstPlanDelete(tree, val);
  undoRecordDelete(plan, val);
  pending.clear();
  if (plan.path.visited.empty()) {
    pending.push_back("# the BST is empty: nothing to delete");
  } else {
    tellSearch(plan.path, val, format(", so %d is not in the BST: nothing to delete", val).c_str());
    tellFoundAtRoot(plan.path, val);
  }
  if (plan.path.found) tellDelete(plan, val);
  markPath(plan.path, false, 0);
  if (!plan.path.found) return;
  lastPath.values.pop_back();  // the deleted value is gone
  if (plan.children == 0) return;
  lastPath.hasFocus = true;
  lastPath.focus = plan.children == 1 ? plan.child : plan.successor;
  lastPath.values.push_back(lastPath.focus);
}

void teachBeforeFind(const struct node *tree, int val) {
  if (!teaching) return;
  BstSearchPath path = bstSearchPath(tree, val);
  pending.clear();
  if (path.visited.empty()) {
    pending.push_back("# the BST is empty");
  } else {
    tellSearch(path, val, format(", so %d is not in the BST", val).c_str());
    tellFoundAtRoot(path, val);
  }
  markPath(path, path.found, val);
}

void teachBeforePrune(const struct node *tree, int lo, int hi) {
  if (!teaching) return;
  std::vector<BstPruneCut> cuts = bstPlanPrune(tree, lo, hi);
  undoRecordPrune(cuts, lo, hi);
  pending.clear();
  // bstSize only reads the tree; it takes it as every tree operation does.
  tellPrune(cuts, static_cast<size_t>(bstSize(const_cast<struct node *>(tree))), lo, hi);
  lastPath = TeachPath();
}

void teachExplain() {
  if (!teaching) return;
  for (const std::string &line : pending) printf("%s\n", line.c_str());
  pending.clear();
}

void teachUndo(struct node **tree) {
  ChangeSummary summary;
  if (!undoLast(tree, &summary)) {
    printf("Nothing to undo\n");
    return;
  }
  tellUndoOrRedo(true, summary);
}

void teachRedo(struct node **tree) {
  ChangeSummary summary;
  if (!redoLast(tree, &summary)) {
    printf("Nothing to redo\n");
    return;
  }
  tellUndoOrRedo(false, summary);
}

void teachStart(bool on) {
  teachEnd();
  teaching = on;
}

void teachEnd() {
  undoForgetAll();
  pending.clear();
  lastPath = TeachPath();
  teaching = false;
}
