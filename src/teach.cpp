// SPDX-License-Identifier: MIT
// The narration of teaching mode (teach.h), worded from the plans of
// bst_trace.h.
#include "teach.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bst.h"
#include "bst_trace.h"
#include "line_editor.h"
#include "pager.h"
#include "undo.h"

namespace {

// Must stay above 2 * ENDS, because tellStretch subtracts both ends from the count without a sign.
// With 8 and 3 the shortest cut stretch has 9 steps and leaves out 3.
constexpr size_t MOST_STEPS = 8;   // a longer stretch of steps of one kind is told by its ends
constexpr size_t ENDS = 3;         // steps told at each end of a long stretch
constexpr size_t FEW_VALUES = 5;   // values named in a cut's line (its summary names them all)
constexpr size_t LIST_WIDTH = 72;  // a list of values goes on in another line past this column
constexpr size_t ONE_LINE = 100;   // a summary that fits this many columns stays on one line
// Also keeps the arithmetic of teachGenerate inside int: 10 * 100000 - 1 is 999999.
constexpr int MOST_GENERATED = 100000;
constexpr int MOST_HEIGHT = 16;  // of a perfect BST: 131071 values
constexpr int NAMED_ORDER = 50;  // a random BST of at most this many values names its order

// The path of the last "+", "-", "f", succ, pred, min or max: the search
// path of `key` in the tree as it is now, or the values listed; the one
// found, inserted or moved up is the focus.
struct TeachPath {
  // A search is run again on the tree at the time of drawing, so it follows what the operation
  // changed; a listed path is kept as the values it had when told.
  enum class Kind { none, search, listed } kind = Kind::none;
  // Read for a search alone, as `values` is for a listed path.
  int key = 0;
  std::vector<int> values;
  bool hasFocus = false;
  int focus = 0;
};

// The state the functions below share. A teachBefore... call runs ahead of its operation and fills
// pending, lastPath, changed and treeAfter; teachExplain, called once the operation is done,
// prints and draws from them. teachEnd puts all of it back to the starting values.
bool teaching = false;   // --teach: everything else here is on
bool narrating = true;   // n
bool drawingOn = false;  // a
// Filled even while narration is off in places; printPending then drops the text instead of
// writing it.
std::string pending;     // the narration of the operation told last, whole lines
TeachPath lastPath;
BstPathWalker walker;                        // the last search, for the next one to start from
bool changed = false;                        // the operation told last changed the tree
// Borrowed, not owned: it points into the caller's tree or at `single`, and is drawn from in
// teachExplain only when `changed` is set.
const struct node *treeAfter = nullptr;      // and this is the tree it leaves
// An insert into an empty tree makes a root whose address is not known beforehand, so this node
// with the same value is what gets drawn.
struct node single = {0, nullptr, nullptr};  // the one node of a tree a "+" started

void say(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
// Adds one line to pending, with its newline. vsnprintf returns the length the whole text would
// have had, so the count is held to the 511 characters that fit in the buffer, and a negative
// result adds an empty line.
void say(const char *pattern, ...) {
  char line[512];
  va_list args;
  va_start(args, pattern);
  int length = vsnprintf(line, sizeof line, pattern, args);
  va_end(args);
  pending.append(line, std::min(static_cast<size_t>(std::max(length, 0)), sizeof line - 1));
  pending += '\n';
}

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
// Cuts its result at 511 characters, as say does. A "%%zu" in the pattern comes out as "%zu",
// which is how the callers build the `between` pattern that tellStretch fills in later.
std::string format(const char *pattern, ...) {
  char line[512];
  va_list args;
  va_start(args, pattern);
  vsnprintf(line, sizeof line, pattern, args);
  va_end(args);
  return line;
}

const char *valuesWord(size_t count) { return count == 1 ? "value" : "values"; }

// "10 15 20", every value.
std::string spaced(const std::vector<int> &values) {
  std::string text;
  for (int value : values) {
    if (!text.empty()) text += ' ';
    text += std::to_string(value);
  }
  return text;
}

// "# head v v v ...", every value, going on in lines of "#   " past
// LIST_WIDTH columns.
void sayList(const std::string &head, const std::vector<int> &values) {
  std::string line = "# " + head;
  for (int value : values) {
    std::string word = std::to_string(value);
    // A line of 69 columns still takes "15", ending at 72; one of 70 does not. The second test
    // keeps a continuation line, which starts with 3 characters, from being written out before it
    // holds a value.
    if (line.size() + 1 + word.size() > LIST_WIDTH && line.size() > 4) {
      pending += line;
      pending += '\n';
      line = "#  ";
    }
    line += ' ';
    line += word;
  }
  pending += line;
  pending += '\n';
}

// "10 15 20", or the first few of a longer list and "...".
std::string fewOf(const std::vector<int> &values, size_t total) {
  // `values` may hold just the first few, so whether more follow is decided by `total`: 7 values
  // give five numbers and "...".
  std::string text;
  for (size_t i = 0; i < values.size() && i < FEW_VALUES; i++) {
    if (i > 0) text += ' ';
    text += std::to_string(values[i]);
  }
  if (total > FEW_VALUES) text += " ...";
  return text;
}

// Tells the steps first to last of one stretch of steps of one kind,
// tellAt(i) adding the line of the i-th: more than MOST_STEPS are told by
// the first and last few, and between them `between` (a pattern of one
// %zu) with the count of those left out.
template <typename TellAt>
void tellStretch(size_t first, size_t last, TellAt tellAt, const std::string &between) {
  // Both ends are included and first must not exceed last. Steps 0 to 8 make 9, so 0, 1, 2 are
  // told, then 3 are counted as left out, then 6, 7, 8.
  size_t count = last - first + 1;
  if (count <= MOST_STEPS) {
    for (size_t i = first; i <= last; i++) tellAt(i);
    return;
  }
  for (size_t i = first; i < first + ENDS; i++) tellAt(i);
  say(between.c_str(), count - 2 * ENDS);
  for (size_t i = last + 1 - ENDS; i <= last; i++) tellAt(i);
}

// Adds a number's digits to the narration: a search's lines are the most
// frequent, so they are put together without parsing a format.
void addNumber(int value) {
  // The longest int, -2147483648, takes 11 characters. to_chars writes no closing zero, so the
  // length comes from the pointer it returns.
  char digits[16];
  pending.append(digits,
                 static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

// "# 35 < 50: " the comparison at one node, before where it leads.
void addComparison(int val, int at) {
  pending += "# ";
  addNumber(val);
  // Equal values would read as ">", so callers pass only nodes where the search went on or fell
  // off, not the one where it found val.
  pending += val < at ? " < " : " > ";
  addNumber(at);
  pending += ": ";
}

// The steps of the walker's last search for val, each comparison and where
// it leads; when the value is missing, the last says which child is missing
// and ends with `missingEnd`. A stretch is a run of steps in one direction.
void tellSearch(const BstSearchPath &path, int val, const char *missingEnd) {
  // The nodes from the root down, so n nodes make n - 1 moves. For 35 along 50, 30, 35 the lines
  // are "35 < 50: left to 30" and "35 > 30: right to 35, found".
  const std::vector<int> &visited = path.visited;
  if (visited.empty()) return;
  size_t moves = visited.size() - 1;
  auto tellStep = [&](size_t i) {
    int at = visited[i];
    addComparison(val, at);
    pending += val < at ? "left to " : "right to ";
    addNumber(visited[i + 1]);
    if (path.found && i + 1 == moves) pending += ", found";
    pending += '\n';
  };
  std::vector<std::pair<size_t, size_t>> runs;  // read from the last step up
  // Each pass asks for the first step of the run that ends at step end - 1, then goes on above it.
  // The runs therefore come deepest first and are told in reverse below. runStart answers for the
  // walker's latest search, so `path` must be that one.
  for (size_t end = moves; end > 0;) {
    size_t start = walker.runStart(end - 1);
    runs.push_back({start, end - 1});
    end = start;
  }
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    // Short runs are told directly, which spares building the `between` text that tellStretch
    // would not use.
    if (run->second - run->first + 1 <= MOST_STEPS) {
      for (size_t i = run->first; i <= run->second; i++) tellStep(i);
      continue;
    }
    // Every step of a run goes the same way, so comparing with its first node settles the
    // direction for the whole run.
    bool left = val < visited[run->first];
    std::string between = format("# ... %%zu more steps %s, %d %c each value on the way ...",
                                 left ? "left" : "right", val, left ? '<' : '>');
    tellStretch(run->first, run->second, tellStep, between);
  }
  // The search ended at a node lacking the child it needed. For 35 after 50, 30, 40 this adds "35
  // < 40: 40 has no left child" and then the caller's ending.
  if (!path.found) {
    int at = visited.back();
    addComparison(val, at);
    addNumber(at);
    pending += val < at ? " has no left child" : " has no right child";
    pending += missingEnd;
    pending += '\n';
  }
  // With the value at the root there are no moves, so none of the loops above wrote a line.
  if (path.found && visited.size() == 1) say("# %d is the root, found", val);
}

// Stores the key instead of the nodes; teachMarks searches for it when a drawing is made. The
// focus may be set to a value that is about to be inserted.
void searchPathOf(int key, bool hasFocus, int focus) {
  lastPath.kind = TeachPath::Kind::search;
  lastPath.key = key;
  lastPath.values.clear();
  lastPath.hasFocus = hasFocus;
  lastPath.focus = focus;
}

// Takes over the values as they are, in path order; teachMarks sorts its own copy.
void listedPath(std::vector<int> values, bool hasFocus, int focus) {
  lastPath.kind = TeachPath::Kind::listed;
  lastPath.values = std::move(values);
  lastPath.hasFocus = hasFocus;
  lastPath.focus = focus;
}

// Words the plan before the deletion happens. `child` has a meaning for one child, and the
// successor fields for two.
void tellDelete(const BstDeletePlan &plan, int val) {
  int child = plan.child;
  if (plan.children == 0) {
    say("# %d is a leaf: it is simply taken out", val);
    return;
  }
  if (plan.children == 1) {
    say("# %d has one child: %d moves up into its place, with its subtree", val, child);
    return;
  }
  int successor = plan.successor;
  say("# %d has two children: its in-order successor takes its place", val);
  // successorSteps counts the moves left after the one step right. Zero means the right child is
  // itself the successor, so it rises with its right subtree still attached and nothing else has
  // to move.
  if (plan.successorSteps == 0) {
    say("# the successor is the smallest value right of %d: its right child %d, which has no left child", val,
        successor);
    if (plan.successorHasRight) {
      say("# %d moves up into %d's place, keeping its right subtree", successor, val);
    } else {
      say("# %d moves up into %d's place", successor, val);
    }
    return;
  }
  // Deleting 50 with 70 on its right and 60 left of that is one step: "right to 70, then left to
  // 60". If 60 has a right child 65, the last line tells that 65 takes the spot 60 leaves under
  // 70.
  std::string lefts = plan.successorSteps == 1 ? "left" : format("left %zu times", plan.successorSteps);
  say("# the successor is the smallest value right of %d: right to %d, then %s to %d", val, plan.rightChild,
      lefts.c_str(), successor);
  say("# %d moves up from under %d into %d's place", successor, plan.successorParent, val);
  if (plan.successorHasRight)
    say("# %d's right child %d moves up to where %d was", successor, plan.successorRight, successor);
}

// A node below lo drops its left subtree too, since everything there is smaller still, and only
// its right side can hold values in range; above hi it is the mirror image. With lo 10, node 5
// over a left child 3 reads "5 goes with its left subtree whole (1 value: 3)".
std::string cutLine(const BstPruneCut &cut, int lo, int hi) {
  std::string line = cut.keepsRight ? format("# %d < %d: %d goes", cut.removed, lo, cut.removed)
                                    : format("# %d > %d: %d goes", cut.removed, hi, cut.removed);
  if (cut.dropped != nullptr) {
    std::vector<int> some;
    bstFirstValues(cut.dropped, FEW_VALUES, some);
    line += format(" with its %s subtree whole (%zu %s: %s)", cut.keepsRight ? "left" : "right",
                   cut.droppedSize, valuesWord(cut.droppedSize), fewOf(some, cut.droppedSize).c_str());
  }
  if (cut.hasKept)
    line += format("; its %s child %d moves up into its place", cut.keepsRight ? "right" : "left", cut.kept);
  return line;
}

// Cuts of one kind: on the same side of the range, with or without a
// subtree dropped whole, with or without a child moving up.
int kindOf(const BstPruneCut &cut) {
  // One bit for each property, so two cuts are of one kind exactly when the numbers are equal. A
  // cut below the range with both a dropped subtree and a kept child gives 1 + 2 + 4 = 7.
  return (cut.keepsRight ? 1 : 0) | (cut.dropped != nullptr ? 2 : 0) | (cut.hasKept ? 4 : 0);
}

// `held` is the size before pruning, and the tree must still be whole, because each cut's dropped
// subtree is read here.
void tellPrune(const std::vector<BstPruneCut> &cuts, size_t held, int lo, int hi) {
  if (held == 0) {
    say("# the BST is empty: nothing to remove");
    return;
  }
  if (cuts.empty()) {
    say("# every value lies in [%d, %d]: nothing goes", lo, hi);
    return;
  }
  if (lo > hi) say("# %d > %d: no value lies in [%d, %d], so every value goes", lo, hi, lo, hi);
  // Collects every value that leaves: the node of each cut and all of its dropped subtree,
  // SIZE_MAX standing for no limit.
  std::vector<int> gone;
  for (const BstPruneCut &cut : cuts) {
    gone.push_back(cut.removed);
    bstFirstValues(cut.dropped, SIZE_MAX, gone);
  }
  auto line = [&](size_t i) {
    pending += cutLine(cuts[i], lo, hi);
    pending += '\n';
  };
  // Groups neighbouring cuts of one kind into a stretch, keeping the order of the plan; cuts of
  // the same kind that are not next to each other are told apart.
  for (size_t first = 0; first < cuts.size();) {
    size_t last = first;
    while (last + 1 < cuts.size() && kindOf(cuts[last + 1]) == kindOf(cuts[first])) last++;
    std::string between = cuts[first].keepsRight
                              ? format("# ... %%zu more nodes go the same way, each < %d ...", lo)
                              : format("# ... %%zu more nodes go the same way, each > %d ...", hi);
    tellStretch(first, last, line, between);
    first = last + 1;
  }
  // The cuts follow the way down the tree, not the order of values, so the list is sorted for
  // reading.
  std::sort(gone.begin(), gone.end());
  // Relies on the cuts sharing no node: a value counted twice would make this too small or wrap it
  // round. With 7 held and 3 gone, 4 stay.
  size_t kept = held - gone.size();
  std::string stay = kept == 0   ? std::string("the BST is empty now")
                     : kept == 1 ? std::string("1 value stays")
                                 : format("%zu values stay, each in its place", kept);
  std::string whole =
      format("# %zu %s gone (", gone.size(), valuesWord(gone.size())) + spaced(gone) + "); " + stay;
  // A long list is split: the counts go first on a line of their own, then sayList wraps the
  // values.
  if (whole.size() <= ONE_LINE) {
    pending += whole;
    pending += '\n';
    return;
  }
  say("# %zu %s gone; %s", gone.size(), valuesWord(gone.size()), stay.c_str());
  sayList("gone:", gone);
}

// Adds to pending, so it has to run after the change is recorded for undo and before printPending.
void noteDroppedChange() {
  std::string command;
  if (undoDroppedOldest(&command))
    say("# only the last %zu changes are kept for u: the oldest, %s, is forgotten, and from now on each new "
        "change forgets the oldest",
        UNDO_STEPS, command.c_str());
}

// The drawing after a change, as p makes it.
void drawTree(const struct node *tree) {
  auto *shown = const_cast<struct node *>(tree);  // the drawing only reads the tree
  // Marks and the window view need a terminal on both sides; with input or output redirected the
  // plain drawing is written. When teachShowMarked declines, it has written nothing, so the other
  // view can take over.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (!teachShowMarked(shown)) showBstAtTerminal(shown);
  } else {
    bstShow(shown);
  }
}

// Clears the text even when narration is off; otherwise it would come out in front of a later
// operation's lines.
void printPending() {
  if (narrating) fwrite(pending.data(), 1, pending.size(), stdout);
  pending.clear();
}

// Called once the tree has been changed back or forth, so `tree` is the result. The first line is
// printed whether or not narration is on; the rest goes through pending.
void tellUndoOrRedo(bool undo, const ChangeSummary &summary, const struct node *tree) {
  printf("%s %s\n", undo ? "Undid" : "Redid", summary.command.c_str());
  pending.clear();
  size_t count = summary.moved.size();
  const char *word = valuesWord(count);
  // One command can insert several values, which is why a list is told here and not a single
  // value.
  if (summary.kind == ChangeKind::insert) {
    sayList(format("%zu %s %s:", count, word, undo ? "taken out" : "inserted again"), summary.moved);
  } else if (summary.kind == ChangeKind::prune) {
    const char *back = count == 1 ? "back in its place:" : "back in their places:";
    sayList(format("%zu %s %s", count, word, undo ? back : "pruned again:"), summary.moved);
  } else if (summary.kind == ChangeKind::replace) {
    // For a generated tree values[0] is the number of values held before it and values[1] the
    // number it has, so undo tells the first and redo the second.
    if (undo && summary.values[0] == 0) {
      say("# the BST is back as it was before: empty");
    } else if (undo) {
      say("# the BST is back as it was before, with %d %s", summary.values[0],
          valuesWord(static_cast<size_t>(summary.values[0])));
    } else {
      say("# the generated BST is back, with %d %s", summary.values[1],
          valuesWord(static_cast<size_t>(summary.values[1])));
    }
  } else if (!undo) {
    // Here values[0] is the deleted value, and `child` is the only child or the successor,
    // depending on the number of children.
    int val = summary.values[0];
    if (summary.children == 0) say("# %d is deleted again", val);
    if (summary.children == 1) say("# %d is deleted again: %d moves up into its place", val, summary.child);
    if (summary.children == 2)
      say("# %d is deleted again: its successor %d takes its place", val, summary.child);
  } else {
    int val = summary.values[0];
    if (summary.children == 0 && summary.hasParent)
      say("# %d is back where it was, a leaf under %d", val, summary.parent);
    if (summary.children == 0 && !summary.hasParent) say("# %d is back, the only value", val);
    if (summary.children == 1)
      say("# %d is back where it was, with %d and its subtree under it again", val, summary.child);
    if (summary.children == 2 && summary.successorWasRightChild)
      say("# %d is back where it was, and its successor %d is its right child again", val, summary.child);
    // The successor came from deeper down, so undoing reverses two moves. If 60 had replaced 50
    // and 65 had risen under 70, then 60 goes back under 70 and 65 is its right child again.
    if (summary.children == 2 && !summary.successorWasRightChild) {
      say("# %d is back where it was, and its successor %d goes back under %d", val, summary.child,
          summary.successorParent);
      if (summary.successorHadRight)
        say("# %d, which had moved up into %d's place, is %d's right child again", summary.successorRight,
            summary.child, summary.child);
    }
  }
  // The nodes the walker remembers and the last path belong to the tree before this step, so both
  // are dropped before anything is drawn.
  walker.forget();
  lastPath = TeachPath();
  printPending();
  if (drawingOn) drawTree(tree);
}

constexpr char MARK_PATH[] = "\x1b[1m";
constexpr char MARK_FOCUS[] = "\x1b[1;32m";
constexpr char MARK_END[] = "\x1b[0m";

// NO_COLOR set to an empty text counts as not set.
bool colourAllowed() {
  const char *noColor = getenv("NO_COLOR");
  return (noColor == nullptr || *noColor == '\0') && terminalShowsMoreThanText();
}

// The rows of the plain drawing, as bstShow writes them.
std::vector<std::string> plainRows(struct BstDrawing *drawing) {
  char *text = nullptr;
  size_t size = 0;
  // The stream grows a buffer that this function has to free. On failure the empty result makes
  // teachShowMarked fall back to the drawing without marks.
  FILE *rows = open_memstream(&text, &size);
  if (rows == nullptr) return {};
  bstDrawingWrite(drawing, rows, nullptr);
  // `text` and `size` are settled only once the stream is flushed or closed, so this comes before
  // the rows are read.
  fclose(rows);
  std::vector<std::string> lines;
  for (const char *line = text; line < text + size;) {
    const char *end = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(text + size - line)));
    // A last row without a newline ends at the end of the buffer.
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
                    const ExportMarks &marks) {
  // The row is written from left to right in one pass, so the labels have to come in column order.
  std::sort(labels.begin(), labels.end(), [](auto *a, auto *b) { return a->column < b->column; });
  size_t written = 0;
  for (const BstPlacedLabel *label : labels) {
    size_t column = static_cast<size_t>(label->column);
    size_t length = static_cast<size_t>(label->length);
    // A label must start at or after what is already written, end within the row and show its
    // value at that spot. One that is skipped still appears, unmarked, with the stretch of text
    // written next.
    bool there = column >= written && column + length <= row.size() &&
                 row.compare(column, length, std::to_string(label->value)) == 0;
    // The binary search needs marks.values in ascending order, which teachMarks sees to.
    if (!there || !std::binary_search(marks.values.begin(), marks.values.end(), label->value)) continue;
    bool focus = marks.hasFocus && label->value == marks.focus;
    fwrite(row.data() + written, 1, column - written, stdout);
    printf("%s%.*s%s", focus ? MARK_FOCUS : MARK_PATH, label->length, row.data() + column, MARK_END);
    written = column + length;
  }
  fwrite(row.data() + written, 1, row.size() - written, stdout);
  putchar('\n');
}

// A generator of numbers that gives the same sequence from a seed on every
// machine (splitmix64).
struct Numbers {
  uint64_t state;
  uint64_t next() {
    // Unsigned arithmetic wraps round by definition in C++, which is what makes the sequence the
    // same everywhere.
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
};

// Takes the middle as root and builds each half the same way: 1 to 7 gives 4 over 2 and 6. The
// halves come out equal because teachGenerate passes a size of the form 2^k - 1. An empty range is
// a missing child.
struct node *perfectOf(int lo, int hi) {  // as deep as the height asked, at most MOST_HEIGHT
  if (lo > hi) return nullptr;
  int middle = lo + (hi - lo) / 2;
  struct node *root = newNode(middle);
  root->left = perfectOf(lo, middle - 1);
  root->right = perfectOf(middle + 1, hi);
  return root;
}

// The least height a BST of `count` values can have: 10 goes 5, 2, 1, so 3. Counts of 1 or less
// give 0.
int floorLog2(long count) {
  int log = 0;
  while (count > 1) {
    count /= 2;
    log++;
  }
  return log;
}

}  // namespace

// Runs the stored search on the tree passed in, so after an insert the path reaches the new node,
// and after a leaf is deleted it stops at the node it hung under. False means there is nothing to
// mark.
bool teachMarks(struct node *tree, ExportMarks *marks) {
  if (!teaching || lastPath.kind == TeachPath::Kind::none) return false;
  marks->values =
      lastPath.kind == TeachPath::Kind::search ? bstSearchPath(tree, lastPath.key).visited : lastPath.values;
  std::sort(marks->values.begin(), marks->values.end());
  marks->hasFocus = lastPath.hasFocus;
  marks->focus = lastPath.focus;
  return !marks->values.empty();
}

// Returns false before writing anything whenever marks cannot be shown: no path, no colour, no
// drawing, or one too big for the window. The caller then draws in its own way.
bool teachShowMarked(struct node *tree) {
  ExportMarks marks;
  if (!teachMarks(tree, &marks) || !colourAllowed()) return false;
  struct BstDrawing *drawing = bstDrawingStart(tree);
  if (drawing == nullptr) return false;
  std::vector<std::string> lines =
      drawingFitsTheWindow(drawing) ? plainRows(drawing) : std::vector<std::string>();
  // The rows are copied by now, so the drawing can be ended before the early return below.
  bstDrawingEnd(drawing);
  if (lines.empty()) return false;
  std::vector<BstPlacedLabel> labels = bstDrawingLabels(tree);
  // Holds pointers into `labels`, which must not grow or move until the rows are written.
  std::vector<std::vector<const BstPlacedLabel *>> byRow(lines.size());
  for (const BstPlacedLabel &label : labels) {
    // The cast turns a negative row into a huge number, so this one test also leaves that out.
    if (static_cast<size_t>(label.row) < byRow.size())
      byRow[static_cast<size_t>(label.row)].push_back(&label);
  }
  for (size_t row = 0; row < lines.size(); row++) writeMarkedRow(lines[row], byRow[row], marks);
  return true;
}

// Has to run before the value is inserted: the search must show where it is missing, and the undo
// record must know whether it was there already. firstOfCommand marks where a command of several
// values begins.
void teachBeforeInsert(const struct node *tree, int val, bool firstOfCommand) {
  if (!teaching) return;
  const BstSearchPath &path = walker.search(tree, val);
  // Recorded outside the narration test, so undo works with narration off as well.
  undoRecordInsert(val, path.found, firstOfCommand);
  pending.clear();
  if (narrating) {
    if (path.visited.empty()) {
      say("# the BST was empty: %d is its root now", val);
    } else {
      std::string goesThere = format(", %d goes there", val);
      tellSearch(path, val, goesThere.c_str());
      if (path.found) say("# %d is already in the BST, so nothing changes", val);
    }
  }
  searchPathOf(val, true, val);
  changed = !path.found;
  // With a tree present the root stays the same node, as a new value goes in as a leaf.
  if (tree == nullptr) single = {val, nullptr, nullptr};
  treeAfter = tree != nullptr ? tree : &single;
}

// Plans against the tree before the deletion, since the children and the successor are read from
// it; the caller deletes afterwards.
void teachBeforeDelete(const struct node *tree, int val) {
  if (!teaching) return;
  BstDeletePlan plan = bstPlanDelete(walker, tree, val);
  undoRecordDelete(plan, val);
  pending.clear();
  if (narrating) {
    if (plan.path.visited.empty()) {
      say("# the BST is empty: nothing to delete");
    } else {
      tellSearch(plan.path, val, format(", so %d is not in the BST: nothing to delete", val).c_str());
    }
    if (plan.path.found) tellDelete(plan, val);
  }
  changed = plan.path.found;
  treeAfter = tree;
  if (!plan.path.found) {
    searchPathOf(val, false, 0);
    return;
  }
  // The deleted node is the last one visited, so its index is its depth: 2 for 50, 30, 35. The
  // walker keeps the nodes above it, which stay where they are, and drops the rest.
  size_t depth = plan.path.visited.size() - 1;
  walker.keepAbove(depth);
  // Deleting the root makes its replacement the new root, or leaves an empty tree if it was the
  // only node.
  if (depth == 0) treeAfter = plan.replacement;
  if (plan.children == 0) {
    searchPathOf(val, false, 0);  // the nodes above it
  } else {
    // Marks the way to the node that moved up, which by the time of drawing stands where the
    // deleted one was.
    int focus = plan.children == 1 ? plan.child : plan.successor;
    searchPathOf(focus, true, focus);
  }
}

// Finding changes nothing, so `changed` is cleared to keep teachExplain from drawing.
void teachBeforeFind(const struct node *tree, int val) {
  if (!teaching) return;
  const BstSearchPath &path = walker.search(tree, val);
  pending.clear();
  if (narrating) {
    if (path.visited.empty()) {
      say("# the BST is empty");
    } else {
      tellSearch(path, val, format(", so %d is not in the BST", val).c_str());
    }
  }
  searchPathOf(val, path.found, val);
  changed = false;
}

void teachBeforePrune(const struct node *tree, int lo, int hi) {
  if (!teaching) return;
  // Pruning can take out nodes anywhere on the remembered path, so the walker starts again from
  // the root next time.
  walker.forget();
  // The plan must be made, recorded and told before the caller prunes, as its cuts refer to nodes
  // of the whole tree.
  std::vector<BstPruneCut> cuts = bstPlanPrune(tree, lo, hi);
  undoRecordPrune(cuts, lo, hi);
  pending.clear();
  // bstSize only reads the tree; it takes it as every tree operation does.
  if (narrating) tellPrune(cuts, static_cast<size_t>(bstSize(const_cast<struct node *>(tree))), lo, hi);
  lastPath = TeachPath();
  changed = !cuts.empty();
  treeAfter = tree;
  // Finds the root that will be left: with range 10 to 20, root 5 leads right to 30, then left to
  // 15, which stays. If lo is above hi, every value fails one of the tests and the walk ends at
  // null.
  while (treeAfter != nullptr && (treeAfter->value < lo || treeAfter->value > hi))
    treeAfter = treeAfter->value < lo ? treeAfter->right : treeAfter->left;
}

// Called after the operation, because treeAfter then shows the finished tree. Clearing `changed`
// keeps a second call from drawing it again.
void teachExplain() {
  if (!teaching) return;
  noteDroppedChange();
  printPending();
  if (drawingOn && changed) drawTree(treeAfter);
  changed = false;
}

// undoLast may change the root, so the tree comes by address and is read again for the drawing.
void teachUndo(struct node **tree) {
  ChangeSummary summary;
  if (!undoLast(tree, &summary)) {
    printf("Nothing to undo\n");
    return;
  }
  tellUndoOrRedo(true, summary, *tree);
}

void teachRedo(struct node **tree) {
  ChangeSummary summary;
  if (!redoLast(tree, &summary)) {
    printf("Nothing to redo\n");
    return;
  }
  tellUndoOrRedo(false, summary, *tree);
}

void teachToggleNarration() {
  narrating = !narrating;
  printf("Narration %s\n", narrating ? "on" : "off");
}

void teachToggleDrawing() {
  drawingOn = !drawingOn;
  printf("Drawing after each change %s\n", drawingOn ? "on" : "off");
}

// Checks kind, seed and count before anything is built, so a refused command leaves the tree, the
// history and the last path alone.
void teachGenerate(struct node **tree, const char *kind, int count, bool hasSeed, int seed,
                   const std::string &command) {
  if (!teaching) return;
  enum class Shape { random, sorted, zigzag, perfect } shape;
  if (strcmp(kind, "random") == 0) {
    shape = Shape::random;
  } else if (strcmp(kind, "sorted") == 0) {
    shape = Shape::sorted;
  } else if (strcmp(kind, "zigzag") == 0) {
    shape = Shape::zigzag;
  } else if (strcmp(kind, "perfect") == 0) {
    shape = Shape::perfect;
  } else {
    printf("Error: Invalid kind '%s': random, sorted, zigzag or perfect\n", terminalForm(kind));
    return;
  }
  if (hasSeed && shape != Shape::random) {
    printf("Error: only g random takes a seed\n");
    return;
  }
  if (shape == Shape::perfect && (count < 0 || count > MOST_HEIGHT)) {
    printf("Error: Invalid height '%d': 0 to %d\n", count, MOST_HEIGHT);
    return;
  }
  if (shape != Shape::perfect && (count < 1 || count > MOST_GENERATED)) {
    printf("Error: Invalid count '%d': 1 to %d\n", count, MOST_GENERATED);
    return;
  }
  // Mixes the time and the process id so that runs differ. The mask keeps the seed from being
  // negative, and it is printed below so the same tree can be asked for again.
  if (!hasSeed)
    seed = static_cast<int>(
        (static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(getpid()) * 2654435761U) & 0x7fffffffU);
  pending.clear();
  struct node *fresh = nullptr;
  // A perfect BST of height h has 2^(h+1) - 1 values: 15 for height 3, 1 for height 0.
  long size = shape == Shape::perfect ? (2L << count) - 1 : count;
  if (shape == Shape::random) {
    // At least 99, and about ten times the count: 5 values are drawn from 1 to 99, 20 from 1 to
    // 199. So repeats are rare and the loop below ends soon.
    int range = std::max(99, 10 * count - 1);
    std::vector<char> seen(static_cast<size_t>(range) + 1, 0);
    std::vector<int> order;
    // Passing through 32 unsigned bits gives a negative seed a fixed state: -1 becomes 4294967295.
    Numbers numbers{static_cast<uint64_t>(static_cast<uint32_t>(seed))};
    while (order.size() < static_cast<size_t>(count)) {
      int value = 1 + static_cast<int>(numbers.next() % static_cast<uint64_t>(range));
      // A number drawn before is skipped, not counted, so the tree ends with exactly `count`
      // values.
      if (seen[static_cast<size_t>(value)] != 0) continue;
      seen[static_cast<size_t>(value)] = 1;
      order.push_back(value);
      fresh = bstInsert(fresh, value);
    }
    printf("Generated a random BST of %d %s (seed %d)\n", count, valuesWord(static_cast<size_t>(count)),
           seed);
    say("# %d distinct %s from 1 to %d, drawn with seed %d, each inserted as a leaf in the order drawn",
        count, valuesWord(static_cast<size_t>(count)), range, seed);
    if (count <= NAMED_ORDER) sayList("in this order:", order);
    say("# its height is %d: a perfect BST of %d %s would have %d, and a chain %d", bstHeight(fresh), count,
        valuesWord(static_cast<size_t>(count)), floorLog2(count), count - 1);
  } else if (shape == Shape::sorted) {
    fresh = newNode(1);
    struct node *last = fresh;
    // Hangs each value under the last one directly. Inserting from the root would walk the whole
    // chain every time, up to 100000 nodes for each value.
    for (int value = 2; value <= count; value++) last = last->right = newNode(value);
    printf("Generated a sorted BST of %d %s\n", count, valuesWord(static_cast<size_t>(count)));
    say("# 1 to %d inserted in increasing order: each value is larger than every one before it, so it goes "
        "right at every node",
        count);
    say("# the BST is one chain to the right, of height %d: a search may visit every node", count - 1);
  } else if (shape == Shape::zigzag) {
    int low = 1;
    int high = count;
    fresh = newNode(low++);
    struct node *last = fresh;
    // For 5 values the chain is 1, 5, 2, 4, 3: odd turns take the highest one left and go right,
    // even turns take the lowest one left and go left.
    for (int i = 1; i < count; i++) {
      bool right = i % 2 == 1;  // each value hangs under the last one, on the other side each time
      struct node *next = newNode(right ? high-- : low++);
      (right ? last->right : last->left) = next;
      last = next;
    }
    printf("Generated a zigzag BST of %d %s\n", count, valuesWord(static_cast<size_t>(count)));
    say("# 1, %d, 2, %d and so on inserted in turn: each lies between the two before it, so it hangs under "
        "the last one, on the other side each time",
        count, count - 1);
    say("# the BST is one zigzag chain of height %d: a search may visit every node", count - 1);
  } else {
    fresh = perfectOf(1, static_cast<int>(size));
    printf("Generated a perfect BST of height %d (%ld %s)\n", count, size,
           valuesWord(static_cast<size_t>(size)));
    std::string levels;
    // Works out the first three levels without walking the tree: at height 3 the shifts give 8,
    // then 4 12, then 2 6 10 14, the same middles perfectOf picks.
    for (int depth = 0; depth <= count && depth < 3; depth++) {
      std::vector<int> row;
      for (long i = 0; i < (1L << depth); i++)
        row.push_back(static_cast<int>((2 * i + 1) << (count - depth)));
      levels += (depth == 0 ? "" : ", then ") + spaced(row);
    }
    say("# 1 to %ld inserted level by level, the middle of each range first: %s%s", size, levels.c_str(),
        count >= 3 ? ", and so on" : "");
    say("# every level is full, level d holding 2^d values: the height is %d, the least for %ld %s", count,
        size, valuesWord(static_cast<size_t>(size)));
  }
  // The old tree is not freed here: it is handed to the undo record, from which it can come back.
  struct node *old = *tree;
  size_t oldSize = static_cast<size_t>(bstSize(old));
  if (oldSize > 0) say("# the %zu %s held before are kept for u", oldSize, valuesWord(oldSize));
  *tree = fresh;
  // Comes before noteDroppedChange, since recording this change may be what pushes out the oldest
  // one.
  undoRecordReplace(old, oldSize, static_cast<size_t>(size), command);
  walker.forget();
  lastPath = TeachPath();
  noteDroppedChange();
  printPending();
  if (drawingOn) drawTree(*tree);
}

// Prints its answer first and the narration after it, by holding the lines in pending until the
// end. A value missing from the tree still gets an answer, from the path its search took.
void teachNeighbour(struct node *tree, int val, bool successor) {
  if (!teaching) return;
  const char *name = successor ? "successor" : "predecessor";
  const char *near = successor ? "left" : "right";  // the side of an ancestor we come from
  const char *far = successor ? "right" : "left";
  pending.clear();
  const BstSearchPath &path = walker.search(tree, val);
  if (path.visited.empty()) {
    printf("%d has no %s\n", val, name);
    say("# the BST is empty");
    lastPath = TeachPath();
    printPending();
    return;
  }
  tellSearch(path, val, format(", so %d is not in the BST", val).c_str());
  // A copy, because the nodes below val are added to it for the marks.
  std::vector<int> marks = path.visited;
  const struct node *found = path.found ? walker.last() : nullptr;
  // The subtree on the far side holds the closest values on that side of val, so when it exists
  // the answer lies there and no ancestor needs a look.
  const struct node *down = found == nullptr ? nullptr : successor ? found->right : found->left;
  bool has = false;
  int answer = 0;
  if (down != nullptr) {
    size_t steps = 0;
    marks.push_back(down->value);
    int first = down->value;
    // One step to the far side, then the near side as far as it goes. For the successor of 50 with
    // 70, 60, 55 on the way, that is "right to 70, then left 2 times to 55".
    for (const struct node *next = successor ? down->left : down->right; next != nullptr;
         next = successor ? next->left : next->right) {
      down = next;
      marks.push_back(down->value);
      steps++;
    }
    has = true;
    answer = down->value;
    say("# %d has a %s subtree: its %s is the %s value there (%s once, then %s as far as it goes)", val, far,
        name, successor ? "smallest" : "largest", far, near);
    if (steps == 0) {
      say("# %s to %d, which has no %s child", far, first, near);
    } else {
      std::string times = steps == 1 ? std::string(near) : format("%s %zu times", near, steps);
      say("# %s to %d, then %s to %d", far, first, times.c_str(), answer);
    }
  } else {
    // When val was found, the last visited node is val itself and is no candidate; when it is
    // missing, every visited node is one.
    size_t before = path.found ? path.visited.size() - 1 : path.visited.size();
    // Later matches overwrite earlier ones, since deeper nodes lie closer to val. For the
    // successor of 35 along 50, 30, 40 both 50 and 40 are larger, and 40 is kept.
    for (size_t i = 0; i < before; i++) {
      if (successor ? val < path.visited[i] : val > path.visited[i]) {
        has = true;
        answer = path.visited[i];
      }
    }
    if (path.found) {
      say("# %d has no %s subtree: its %s is the nearest ancestor from whose %s side we came", val, far, name,
          near);
    } else {
      say("# its %s is the nearest node of the path from whose %s side we came", name, near);
    }
    if (has) {
      say("# that is %d, the last node where the search went %s", answer, near);
    } else {
      say("# the search never went %s: no value is %s than %d, so it has no %s", near,
          successor ? "larger" : "smaller", val, name);
    }
  }
  if (has) {
    printf("The %s of %d is %d\n", name, val, answer);
  } else {
    printf("%d has no %s\n", val, name);
  }
  listedPath(std::move(marks), has, answer);
  printPending();
}

// Follows one side down to its end, so values go from the root to the extreme, and that whole way
// is marked with the extreme as focus.
void teachExtreme(struct node *tree, bool smallest) {
  if (!teaching) return;
  pending.clear();
  if (tree == nullptr) {
    printf("The BST is empty\n");
    lastPath = TeachPath();
    return;
  }
  const char *side = smallest ? "left" : "right";
  std::vector<int> values{tree->value};
  for (const struct node *next = smallest ? tree->left : tree->right; next != nullptr;
       next = smallest ? next->left : next->right)
    values.push_back(next->value);
  int extreme = values.back();
  printf("The %s value is %d\n", smallest ? "smallest" : "largest", extreme);
  // The test for more than one value also guards the bound below: size() - 2 would wrap round for
  // a lone root. Three values make the moves 0 and 1.
  if (narrating && values.size() > 1) {
    auto line = [&](size_t i) { say("# %d has a %s child: %s to %d", values[i], side, side, values[i + 1]); };
    tellStretch(0, values.size() - 2, line, format("# ... %%zu more steps %s ...", side));
  }
  say("# %d has no %s child: no value is %s, so %d is the %s", extreme, side, smallest ? "smaller" : "larger",
      extreme, smallest ? "smallest" : "largest");
  listedPath(std::move(values), true, extreme);
  printPending();
}

// The traversal is printed while walking and the depths are held in pending, so the narration
// follows the finished line.
void teachLevelOrder(struct node *tree) {
  if (!teaching) return;
  pending.clear();
  printf("Level-order traversal: ");
  std::vector<const struct node *> level;
  std::vector<const struct node *> next;
  std::vector<int> values;
  if (tree != nullptr) level.push_back(tree);
  if (tree == nullptr) say("# the BST is empty");
  if (tree != nullptr)
    say("# a queue: the root first, then each node's children, left before right, when it leaves the queue");
  // Going through whole levels visits nodes in the same order as one queue, and shows where each
  // depth ends. With 50 over 30 and 70, depth 0 is 50 and depth 1 is 30 70.
  for (int depth = 0; !level.empty(); depth++) {
    // After the swap `next` holds the level just printed, so it is emptied before children are
    // added.
    next.clear();
    values.clear();
    for (const struct node *current : level) {
      printf("%d ", current->value);
      values.push_back(current->value);
      if (current->left != nullptr) next.push_back(current->left);
      if (current->right != nullptr) next.push_back(current->right);
    }
    if (narrating) sayList(format("depth %d:", depth), values);
    level.swap(next);
  }
  printf("\n");
  printPending();
}

// Ends an earlier session first, so its history and remembered nodes do not reach into the new
// one.
void teachStart(bool on) {
  teachEnd();
  teaching = on;
}

// The walker and treeAfter may point into a tree the caller is about to free, and the undo records
// belong to this session, so all of them are let go together.
void teachEnd() {
  if (!teaching) return;  // nothing was kept since the last end, which left all as it is at start
  undoForgetAll();
  walker.forget();
  pending.clear();
  lastPath = TeachPath();
  teaching = false;
  narrating = true;
  drawingOn = false;
  changed = false;
  treeAfter = nullptr;
}
