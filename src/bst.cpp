// SPDX-License-Identifier: MIT
// The tree module: tree operations, traversals and the ASCII-art drawing.
// No walk here recurses: trees built by plain leaf insertion can be as deep
// as they are large, so every walk keeps its own stack on the heap (or needs
// none), and a tree of any shape fits.
#include "bst.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "out_of_memory.h"

namespace {

// One malloc block for a node or a layout record; never returns NULL.
void *allocateRecord(size_t size) {
  void *block = malloc(size);
  if (block == NULL) outOfMemory();
  return block;
}

// Makes room for at least `count` items; running out of memory for it is
// fatal, like running out for a node. Kept out of line, so that appendOrDie
// stays small enough to be inlined into the walks.
template <typename T>
[[gnu::noinline]] void reserveOrDie(std::vector<T> &items, size_t count) {
  try {
    items.reserve(count);
  } catch (const std::bad_alloc &) {
    outOfMemory();
  }
}

// Appends to a vector, growing it through reserveOrDie. The walks append once
// for every record they visit, so the common case is a store and a count.
template <typename T>
inline void appendOrDie(std::vector<T> &items, const T &item) {
  if (items.size() == items.capacity()) [[unlikely]]
    reserveOrDie(items, items.empty() ? 16 : 2 * items.size());
  items.push_back(item);
}

// The explicit stack of the walks below: it holds at most a few entries per
// level of the tree, so its size follows the tree's depth. The first entries
// live in the stack object itself, which covers any balanced tree: the
// drawing starts two walks per record, and memory from malloc for each would
// cost more than the walk.
template <typename T>
class WalkStack {
 public:
  // Inlined in every walk, whose step it is most of: as a call it would cost
  // more than the step.
  [[gnu::always_inline]] void push(const T &item) {
    if (count_ < LOCAL)
      local_[count_] = item;
    else
      appendOrDie(spilled_, item);
    count_++;
  }
  [[gnu::always_inline]] T pop() {
    count_--;
    if (count_ < LOCAL) return local_[count_];
    T top = spilled_.back();
    spilled_.pop_back();
    return top;
  }
  T &top() { return count_ <= LOCAL ? local_[count_ - 1] : spilled_.back(); }
  bool empty() const { return count_ == 0; }

 private:
  static constexpr size_t LOCAL = 64;
  T local_[LOCAL];
  size_t count_ = 0;
  std::vector<T> spilled_;  // the entries past the first LOCAL
};

// Frees a binary tree of malloc'd records in constant extra memory: a record
// with a left child is rotated right until the root has none, then freed.
template <typename Record>
void freeByRotation(Record *root) {
  while (root != NULL) {
    Record *left = root->left;
    if (left != NULL) {
      root->left = left->right;
      left->right = root;
      root = left;
    } else {
      Record *right = root->right;
      free(root);
      root = right;
    }
  }
}

// Calls visit(node, depth) for every node in pre-order, the root at depth 0,
// until visit returns false.
template <typename Visit>
void walkPreOrder(struct node *tree, Visit visit) {
  struct Pending {
    struct node *node;
    int depth;
  };
  WalkStack<Pending> pending;
  if (tree != NULL) pending.push({tree, 0});
  while (!pending.empty()) {
    Pending item = pending.pop();
    if (!visit(item.node, item.depth)) return;
    // The right child waits below the left one, so the left subtree comes first.
    if (item.node->right != NULL) pending.push({item.node->right, item.depth + 1});
    if (item.node->left != NULL) pending.push({item.node->left, item.depth + 1});
  }
}

}  // namespace

// ---- Tree operations -------------------------------------------------------

struct node *bstInsert(struct node *tree, int val) {
  if (tree == NULL) return newNode(val);
  // Walking the node rather than the link to it keeps one load fewer in the
  // chain of dependent loads that a long search is made of.
  struct node *current = tree;
  while (current->value != val) {  // a value already held is stored once
    struct node **link = val < current->value ? &current->left : &current->right;
    if (*link == NULL) {
      *link = newNode(val);
      break;
    }
    current = *link;
  }
  return tree;
}

struct node *newNode(int val) {
  struct node *fresh = static_cast<struct node *>(allocateRecord(sizeof(struct node)));
  fresh->value = val;
  fresh->left = NULL;
  fresh->right = NULL;
  return fresh;
}

bool bstSearch(struct node *tree, int val) {
  while (tree != NULL && tree->value != val) tree = val < tree->value ? tree->left : tree->right;
  return tree != NULL;
}

// The smallest node of t2 becomes the root: t1 hangs on its left and the
// rest of t2 on its right, its own right subtree moving up into its place.
struct node *bstJoin(struct node *t1, struct node *t2) {
  if (t1 == NULL) return t2;
  if (t2 == NULL) return t1;
  struct node **link = &t2;
  while ((*link)->left != NULL) link = &(*link)->left;
  struct node *smallest = *link;
  *link = smallest->right;
  smallest->left = t1;
  smallest->right = t2;
  return smallest;
}

struct node *bstDelete(struct node *tree, int val) {
  struct node **link = &tree;
  while (*link != NULL && (*link)->value != val) {
    link = val < (*link)->value ? &(*link)->left : &(*link)->right;
  }
  if (*link != NULL) {
    struct node *doomed = *link;
    *link = bstJoin(doomed->left, doomed->right);
    free(doomed);
  }
  return tree;
}

void bstFree(struct node *tree) { freeByRotation(tree); }

int bstSize(struct node *tree) {
  int count = 0;
  walkPreOrder(tree, [&count](struct node *, int) {
    count++;
    return true;
  });
  return count;
}

int bstHeight(struct node *tree) {
  int height = -1;
  walkPreOrder(tree, [&height](struct node *, int depth) {
    if (depth > height) height = depth;
    return true;
  });
  return height;
}

struct node *bstPrune(struct node *tree, int lo, int hi) {
  // Down from the root until a node in range (or nothing) is left: a node
  // below lo gives its place to its right subtree, one above hi to its left.
  while (tree != NULL && (tree->value < lo || tree->value > hi)) {
    struct node *doomed = tree;
    if (doomed->value < lo) {
      tree = doomed->right;
      bstFree(doomed->left);
    } else {
      tree = doomed->left;
      bstFree(doomed->right);
    }
    free(doomed);
  }
  if (tree == NULL) return NULL;
  // Everything left of a kept root is below hi, so only lo can cut there;
  // along that side a kept node keeps its whole right subtree.
  struct node **link = &tree->left;
  while (*link != NULL) {
    struct node *current = *link;
    if (current->value < lo) {
      *link = current->right;
      bstFree(current->left);
      free(current);
    } else {
      link = &current->left;
    }
  }
  // The mirror image on the right side, where only hi can cut.
  link = &tree->right;
  while (*link != NULL) {
    struct node *current = *link;
    if (current->value > hi) {
      *link = current->left;
      bstFree(current->right);
      free(current);
    } else {
      link = &current->right;
    }
  }
  return tree;
}

// ---- Traversals --------------------------------------------------------------
//
// Each order is walked once, by a template over a stop check asked before
// each value: the plain traversals never stop, and the compiler leaves their
// check out.

namespace {

// The value and one blank, formatted by hand: a traversal prints a value per
// node, and printf would cost more than the walk.
[[gnu::always_inline]] inline void showBstNode(struct node *tree) {
  if (tree == NULL) return;
  char text[16];
  char *end = std::to_chars(text, text + sizeof text - 1, tree->value).ptr;
  *end++ = ' ';
  fwrite(text, 1, static_cast<size_t>(end - text), stdout);
}

struct NeverStop {
  bool operator()() const { return false; }
};

// Each walk prints the values of tree in its order until stop() says so;
// returns true when every value was printed.
template <typename Stop>
bool showPreOrder(struct node *tree, Stop stop) {
  bool whole = true;
  walkPreOrder(tree, [&](struct node *current, int) {
    if (stop()) return whole = false;
    showBstNode(current);
    return true;
  });
  return whole;
}

template <typename Stop>
bool showInOrder(struct node *tree, Stop stop) {
  WalkStack<struct node *> path;
  struct node *current = tree;
  while (current != NULL || !path.empty()) {
    while (current != NULL) {
      path.push(current);
      current = current->left;
    }
    if (stop()) return false;
    current = path.pop();
    showBstNode(current);
    current = current->right;
  }
  return true;
}

template <typename Stop>
bool showPostOrder(struct node *tree, Stop stop) {
  WalkStack<struct node *> path;
  struct node *current = tree;
  struct node *lastShown = NULL;
  while (current != NULL || !path.empty()) {
    if (current != NULL) {
      path.push(current);
      current = current->left;
      continue;
    }
    struct node *top = path.top();
    if (top->right != NULL && top->right != lastShown) {
      current = top->right;  // its right subtree is still to come
    } else {
      if (stop()) return false;
      showBstNode(top);
      lastShown = path.pop();
    }
  }
  return true;
}

}  // namespace

void bstPreOrder(struct node *tree) { showPreOrder(tree, NeverStop()); }
void bstInOrder(struct node *tree) { showInOrder(tree, NeverStop()); }
void bstPostOrder(struct node *tree) { showPostOrder(tree, NeverStop()); }

bool bstPreOrderUntil(struct node *tree, bool (*stop)()) {
  return stop == NULL ? showPreOrder(tree, NeverStop()) : showPreOrder(tree, stop);
}
bool bstInOrderUntil(struct node *tree, bool (*stop)()) {
  return stop == NULL ? showInOrder(tree, NeverStop()) : showInOrder(tree, stop);
}
bool bstPostOrderUntil(struct node *tree, bool (*stop)()) {
  return stop == NULL ? showPostOrder(tree, NeverStop()) : showPostOrder(tree, stop);
}

// ---- Drawing: layout records and state ---------------------------------------
//
// A position is a column x, counted from a subtree root's centre column and
// possibly negative, and a row y counted down from that root's label row. A
// node with edge length e at (x, y) has its children at (x -/+ (e + 1),
// y + e + 1), with e rows of "/" and "\" between. A label of L characters
// starts at x - (L - isleft) / 2, isleft being 1 for a left child only.

namespace {

constexpr int MAX_DRAW_HEIGHT = 1000;  // rows the profiles hold
constexpr int PROFILE_FAR = 1 << 20;   // stands for a row with nothing in it

typedef struct asciinode_struct asciinode;

struct asciinode_struct {
  asciinode *left;
  asciinode *right;
  int edge_length;  // rows of edge below the label: 0 without children
  int height;       // rows the subtree fills, its label row included
  int lablen;       // characters in label, 1 to 11
  int parent_dir;   // -1 left child, 1 right child, 0 the root
  char label[12];   // room for every int in full: "-2147483648" and a NUL
};

// Leftmost and rightmost column occupied in each row by the subtree being
// measured; every user fills the rows it reads right before measuring.
int lprofile[MAX_DRAW_HEIGHT];
int rprofile[MAX_DRAW_HEIGHT];

// Blank columns kept between two sibling subtrees in every row both occupy.
const int gap = 3;

// The column of the next character of the row being printed.
int print_next;

// A layout record placed with its centre at column x and its label on row y.
struct Placed {
  asciinode *node;
  int x;
  int y;
};

// Where the child `child` of a measured record placed at `parent` stands:
// edge_length + 1 columns to its side (side -1 left, 1 right) and as many
// rows down, below the parent's edges.
Placed place_child(const Placed &parent, asciinode *child, int side) {
  int step = parent.node->edge_length + 1;
  return {child, parent.x + side * step, parent.y + step};
}

int label_start(const asciinode *node, int x) {
  int isleft = node->parent_dir == -1 ? 1 : 0;
  return x - (node->lablen - isleft) / 2;
}

int label_end(const asciinode *node, int x) {
  int notleft = node->parent_dir == -1 ? 0 : 1;
  return x + (node->lablen - notleft) / 2;
}

// ---- Drawing: layout ---------------------------------------------------------

// A record for t without children; its parent_dir is set by whoever links it.
asciinode *new_ascii_node(struct node *t) {
  asciinode *record = static_cast<asciinode *>(allocateRecord(sizeof(asciinode)));
  record->left = NULL;
  record->right = NULL;
  record->edge_length = 0;
  record->height = 0;
  char *end = std::to_chars(record->label, record->label + sizeof record->label - 1, t->value).ptr;
  *end = '\0';
  record->lablen = static_cast<int>(end - record->label);
  return record;
}

// The layout of the subtree t (NULL for NULL): a record per node, linked as
// the nodes are, every child's parent_dir set; the returned record's own
// parent_dir is the caller's to set. It is named for what it makes, a
// subtree's layout, but does not recurse: it keeps its own stack, since a
// tree may be as deep as it is large.
asciinode *build_ascii_tree_recursive(struct node *t) {
  struct Pending {
    struct node *source;
    asciinode *record;  // its copy, whose children are still to be made
  };
  if (t == NULL) return NULL;
  asciinode *root = new_ascii_node(t);
  WalkStack<Pending> pending;
  pending.push({t, root});
  while (!pending.empty()) {
    Pending item = pending.pop();
    if (item.source->left != NULL) {
      item.record->left = new_ascii_node(item.source->left);
      item.record->left->parent_dir = -1;
      pending.push({item.source->left, item.record->left});
    }
    if (item.source->right != NULL) {
      item.record->right = new_ascii_node(item.source->right);
      item.record->right->parent_dir = 1;
      pending.push({item.source->right, item.record->right});
    }
  }
  return root;
}

asciinode *build_ascii_tree(struct node *t) {
  asciinode *root = build_ascii_tree_recursive(t);
  if (root != NULL) root->parent_dir = 0;
  return root;
}

void free_ascii_tree(asciinode *node) { freeByRotation(node); }

// Calls mark(node, x, y) for every record of the subtree placed at (x, y)
// whose label row lies in the profiles; deeper branches are cut off there.
template <typename Mark>
void walk_profile_rows(asciinode *node, int x, int y, Mark mark) {
  WalkStack<Placed> pending;
  if (node != NULL) pending.push({node, x, y});
  while (!pending.empty()) {
    Placed item = pending.pop();
    if (item.y >= MAX_DRAW_HEIGHT) continue;
    mark(item.node, item.x, item.y);
    if (item.node->left != NULL) pending.push(place_child(item, item.node->left, -1));
    if (item.node->right != NULL) pending.push(place_child(item, item.node->right, 1));
  }
}

// Lowers each row of lprofile to the leftmost label or "/" of the subtree.
void compute_lprofile(asciinode *node, int x, int y) {
  walk_profile_rows(node, x, y, [](asciinode *current, int cx, int cy) {
    lprofile[cy] = std::min(lprofile[cy], label_start(current, cx));
    if (current->left == NULL) return;
    int last = std::min(current->edge_length, MAX_DRAW_HEIGHT - 1 - cy);
    for (int i = 1; i <= last; i++) lprofile[cy + i] = std::min(lprofile[cy + i], cx - i);
  });
}

// Raises each row of rprofile to the rightmost label or "\" of the subtree.
void compute_rprofile(asciinode *node, int x, int y) {
  walk_profile_rows(node, x, y, [](asciinode *current, int cx, int cy) {
    rprofile[cy] = std::max(rprofile[cy], label_end(current, cx));
    if (current->right == NULL) return;
    int last = std::min(current->edge_length, MAX_DRAW_HEIGHT - 1 - cy);
    for (int i = 1; i <= last; i++) rprofile[cy + i] = std::max(rprofile[cy + i], cx + i);
  });
}

void fill_rows(int *profile, int height, int value) {
  int rows = std::min(height, MAX_DRAW_HEIGHT);
  for (int i = 0; i < rows; i++) profile[i] = value;
}

// Sets edge_length and height of one record whose children are measured.
void compute_edge_length(asciinode *node) {
  asciinode *left = node->left;
  asciinode *right = node->right;
  if (left == NULL && right == NULL) {
    node->edge_length = 0;
    node->height = 1;
    return;
  }
  // The least distance between the children's centres: gap blank columns
  // between the two subtrees in every row both occupy, and never under 4.
  // With one child missing no row is shared and the profiles are not needed.
  int delta = 4;
  if (left != NULL && right != NULL) {
    fill_rows(rprofile, left->height, -PROFILE_FAR);
    compute_rprofile(left, 0, 0);
    fill_rows(lprofile, right->height, PROFILE_FAR);
    compute_lprofile(right, 0, 0);
    int hmin = std::min(left->height, right->height);
    for (int i = 0; i < hmin && i < MAX_DRAW_HEIGHT; i++) {
      delta = std::max(delta, gap + 1 + rprofile[i] - lprofile[i]);
    }
  }
  // A child of height 1 may stand one column closer.
  bool shortChild = (left != NULL && left->height == 1) || (right != NULL && right->height == 1);
  if (shortChild && delta > 4) delta--;
  node->edge_length = (delta + 1) / 2 - 1;

  int h = 1;
  if (left != NULL) h = std::max(h, left->height + node->edge_length + 1);
  if (right != NULL) h = std::max(h, right->height + node->edge_length + 1);
  node->height = h;
}

// Measures every record, children before their parent, with an explicit stack.
void compute_edge_lengths(asciinode *node) {
  struct Pending {
    asciinode *node;
    bool childrenMeasured;
  };
  WalkStack<Pending> pending;
  if (node != NULL) pending.push({node, false});
  while (!pending.empty()) {
    Pending item = pending.pop();
    if (item.childrenMeasured) {
      compute_edge_length(item.node);
      continue;
    }
    pending.push({item.node, true});
    if (item.node->right != NULL) pending.push({item.node->right, false});
    if (item.node->left != NULL) pending.push({item.node->left, false});
  }
}

// The layout of a non-empty tree, measured, and in *rootColumn the column of
// the root's centre that puts the leftmost item of the first MAX_DRAW_HEIGHT
// rows in column 0.
asciinode *lay_out(struct node *t, int *rootColumn) {
  asciinode *proot = build_ascii_tree(t);
  compute_edge_lengths(proot);
  fill_rows(lprofile, proot->height, PROFILE_FAR);
  compute_lprofile(proot, 0, 0);
  int xmin = 0;
  int rows = std::min(proot->height, MAX_DRAW_HEIGHT);
  for (int i = 0; i < rows; i++) xmin = std::min(xmin, lprofile[i]);
  *rootColumn = -xmin;
  return proot;
}

// ---- Drawing: output ---------------------------------------------------------
//
// Rows are assembled in a buffer, blanks by memset and items copied in place,
// and written to the stream a full buffer at a time: a drawing is mostly
// blanks, and a write per item would cost many times the drawing itself.
// The row writers (write_blanks, draw_bytes, print_level, RowWalk) take a
// NULL stream to mean "measure only": print_next advances as it would, and
// nothing is written.

// By default the stream's own buffer decides the writes the drawing reaches
// the system in: a piece handed to fwrite goes out as the stream's blocks,
// whatever its size, and the piece's size decides only how much of it the
// stream copies into that buffer first. A piece twice as large as a 64 KiB
// block fills the buffer's rest and leaves a whole block that C libraries
// write straight from here, uncopied; smaller pieces are all copied, much
// larger ones outgrow the processor's caches before they are written. With
// bstSetDrawingWrites, pieces of the size given, each written at once to
// standard output's descriptor (bench/README.md, "Output blocks").
char drawBuffer[128 << 10];
size_t drawPiece = sizeof drawBuffer;  // the bytes handed on at a time
bool drawFlushes = false;              // standard output's pieces written at once
size_t drawFill = 0;                   // at most drawPiece

// Writes bytes to out's descriptor itself, out flushed first so that what it
// holds comes before them (a stream and its descriptor may take turns once
// the stream is flushed). Copying a piece into the stream's buffer only to
// write it out again would double the bytes the drawing moves. When a write
// fails or is cut short by a signal, the rest goes through the stream, whose
// own write then meets the same end and records it as any failed write is
// recorded (ferror, errno).
void write_through(const char *bytes, size_t n, FILE *out) {
  if (fflush(out) != 0) return;  // a failed stream: its error is set, the rows stop
  int fd = fileno(out);
  while (n > 0) {
    ssize_t written = write(fd, bytes, n);
    if (written <= 0) break;
    bytes += written;
    n -= static_cast<size_t>(written);
  }
  if (n == 0) return;
  fwrite(bytes, 1, n, out);
  fflush(out);
}

// Hands what the buffer holds on to out: the end of a drawing, or of a line
// written on its own. On standard output, with pieces written at once, it
// joins the stream's buffer and goes out with the answers after it, as a
// small drawing goes out with the answers around it.
void flush_drawing(FILE *out) {
  fwrite(drawBuffer, 1, drawFill, out);
  drawFill = 0;
}

// Hands on a full buffer, in the middle of a drawing.
void flush_piece(FILE *out) {
  if (drawFlushes && out == stdout) {  // a file of teaching mode's w keeps its blocks
    write_through(drawBuffer, drawFill, out);
    drawFill = 0;
  } else {
    flush_drawing(out);
  }
}

}  // namespace

void bstSetDrawingWrites(size_t bytes) {
  drawPiece = bytes == 0 || bytes > sizeof drawBuffer ? sizeof drawBuffer : bytes;
  drawFlushes = bytes != 0;
}

namespace {

// Room for n more bytes, n at most drawPiece. This and the two writers below
// are inline: they run for every item of every row, and a call would cost
// more than most items.
inline char *draw_space(size_t n, FILE *out) {
  if (drawPiece - drawFill < n) flush_piece(out);
  char *space = drawBuffer + drawFill;
  drawFill += n;
  return space;
}

inline void draw_bytes(const char *bytes, size_t n, FILE *out) {
  if (out != NULL) memcpy(draw_space(n, out), bytes, n);
}

// Writes count blanks (none when count is not positive) and returns how many.
inline int write_blanks(int count, FILE *out) {
  if (count <= 0) return 0;
  if (out == NULL) return count;
  for (size_t left = static_cast<size_t>(count); left > 0;) {
    size_t piece = std::min(left, drawPiece);
    memset(draw_space(piece, out), ' ', piece);
    left -= piece;
  }
  return count;
}

// Writes the items of one record on the row `level` rows below its label row:
// the label itself at level 0, its edges on the next edge_length rows. An item
// never moves the cursor left: when its column is taken it follows directly.
void print_level(asciinode *node, int x, int level, FILE *out) {
  if (node == NULL) return;
  if (level == 0) {
    print_next += write_blanks(label_start(node, x) - print_next, out);
    draw_bytes(node->label, static_cast<size_t>(node->lablen), out);
    print_next += node->lablen;
  } else if (level <= node->edge_length) {
    if (node->left != NULL) {
      print_next += write_blanks(x - print_next - level, out);
      draw_bytes("/", 1, out);
      print_next += 1;
    }
    if (node->right != NULL) {
      print_next += write_blanks(x - print_next + level, out);
      draw_bytes("\\", 1, out);
      print_next += 1;
    }
  }
}

// The rows of a measured layout, walked one at a time from the top. Rather
// than walking down from the root for each row, it keeps the row's frontier,
// left to right: the records that have an item on the row. A record leaves
// the frontier after its last edge row, and its children take its place, so
// each row costs what it holds, whatever its blanks.
class RowWalk {
 public:
  RowWalk(asciinode *proot, int rootColumn) : rows_(proot->height) {
    appendOrDie(frontier_, Placed{proot, rootColumn, 0});
  }

  bool done() const { return row_ == rows_; }

  // Writes the next row and its newline on out (with out NULL, only measures
  // it) and returns its width.
  int step(FILE *out) {
    print_next = 0;
    for (const Placed &item : frontier_) {
      asciinode *node = item.node;
      print_level(node, item.x, row_ - item.y, out);
      if (row_ < item.y + node->edge_length) {
        appendOrDie(next_, item);
        continue;
      }
      if (node->left != NULL) appendOrDie(next_, place_child(item, node->left, -1));
      if (node->right != NULL) appendOrDie(next_, place_child(item, node->right, 1));
    }
    draw_bytes("\n", 1, out);
    std::swap(frontier_, next_);
    next_.clear();
    row_++;
    return print_next;
  }

 private:
  std::vector<Placed> frontier_;
  std::vector<Placed> next_;
  int row_ = 0;
  int rows_;
};

// The line under a drawing too tall for the profiles.
const char TALL_WARNING[] = "(Tree is taller than %d; may be drawn incorrectly.)\n";

bool needs_warning(const asciinode *proot) { return proot->height >= MAX_DRAW_HEIGHT; }

}  // namespace

// ---- Drawing: the one way to write it ------------------------------------------
//
// Every drawing, bstShow's included, is laid out by bstDrawingStart and
// written by write_line: its rows from the top, then the warning line.

struct BstDrawing {
  asciinode *proot;
  int rootColumn;
  RowWalk walk;
  bool warned;        // the warning line, when it is due, is written
  mutable int width;  // -1 until bstDrawingWidth measures it
};

namespace {

// Writes the next line into the row buffer (flushed to out as it fills);
// false when none was left.
bool write_line(struct BstDrawing *drawing, FILE *out) {
  if (!drawing->walk.done()) {
    drawing->walk.step(out);
    return true;
  }
  if (drawing->warned || !needs_warning(drawing->proot)) return false;
  drawing->warned = true;
  flush_drawing(out);
  fprintf(out, TALL_WARNING, MAX_DRAW_HEIGHT);
  return true;
}

// Draws t on out: every row, then the warning under a drawing too tall for
// the profiles. A stream that has failed gets no more rows: nothing written
// after a failed write reaches anybody.
void doBstPrint(struct node *t, FILE *out) {
  struct BstDrawing *drawing = bstDrawingStart(t);
  if (drawing == NULL) return;
  bstDrawingWrite(drawing, out, NULL);
  bstDrawingEnd(drawing);
}

}  // namespace

void bstShow(struct node *tree) { doBstPrint(tree, stdout); }

struct BstDrawing *bstDrawingStart(struct node *tree) {
  if (tree == NULL) return NULL;
  int rootColumn = 0;
  asciinode *proot = lay_out(tree, &rootColumn);
  BstDrawing *drawing = NULL;
  try {
    drawing = new BstDrawing{proot, rootColumn, RowWalk(proot, rootColumn), false, -1};
  } catch (const std::bad_alloc &) {
    outOfMemory();
  }
  return drawing;
}

// The width comes from a walk of the rows that writes nothing: it costs the
// items of the rows, not their blanks, and it is exact. It walks no more
// than the first MAX_DRAW_HEIGHT rows, so that the first row of a drawing
// of any size comes at once: the width of a taller drawing is that of those
// rows and its warning line, exact as far as they go. Such a drawing is
// taller than a window anyway, so it does not fit whatever its width. It
// is measured only when asked for: bstShow never asks.
int bstDrawingWidth(const struct BstDrawing *drawing) {
  if (drawing->width >= 0) return drawing->width;
  int width = 0;
  RowWalk measure(drawing->proot, drawing->rootColumn);
  for (int row = 0; row < MAX_DRAW_HEIGHT && !measure.done(); row++)
    width = std::max(width, measure.step(NULL));
  if (needs_warning(drawing->proot))
    width = std::max(width, snprintf(NULL, 0, TALL_WARNING, MAX_DRAW_HEIGHT) - 1);  // its newline not counted
  drawing->width = width;
  return width;
}

int bstDrawingLines(const struct BstDrawing *drawing) {
  return drawing->proot->height + (needs_warning(drawing->proot) ? 1 : 0);
}

bool bstDrawingWriteLine(struct BstDrawing *drawing, FILE *out) {
  bool written = write_line(drawing, out);
  flush_drawing(out);
  return written;
}

bool bstDrawingWrite(struct BstDrawing *drawing, FILE *out, bool (*stop)()) {
  bool more = true;
  while (!ferror(out) && (stop == NULL || !stop()) && (more = write_line(drawing, out))) {
  }
  flush_drawing(out);
  return !more;
}

void bstDrawingEnd(struct BstDrawing *drawing) {
  if (drawing == NULL) return;
  free_ascii_tree(drawing->proot);
  delete drawing;
}

// ---- Drawing: the labels placed ------------------------------------------------

std::vector<struct BstPlacedLabel> bstDrawingLabels(struct node *tree) {
  struct Pending {
    Placed placed;
    const struct node *source;  // the node the record was made for, of the same shape
  };
  std::vector<struct BstPlacedLabel> labels;
  if (tree == NULL) return labels;
  int rootColumn = 0;
  asciinode *proot = lay_out(tree, &rootColumn);
  WalkStack<Pending> pending;
  pending.push({{proot, rootColumn, 0}, tree});
  while (!pending.empty()) {
    Pending item = pending.pop();
    const asciinode *record = item.placed.node;
    appendOrDie(labels, BstPlacedLabel{.value = item.source->value,
                                       .row = item.placed.y,
                                       .column = label_start(record, item.placed.x),
                                       .length = record->lablen,
                                       .centre = item.placed.x,
                                       .edgeRows = record->edge_length,
                                       .hasLeft = record->left != NULL,
                                       .hasRight = record->right != NULL});
    if (record->right != NULL) pending.push({place_child(item.placed, record->right, 1), item.source->right});
    if (record->left != NULL) pending.push({place_child(item.placed, record->left, -1), item.source->left});
  }
  free_ascii_tree(proot);
  return labels;
}
