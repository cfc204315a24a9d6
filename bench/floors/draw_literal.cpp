// SPDX-License-Identifier: MIT
// The literal-batched drawing: W4's ten drawings by the drawing's algorithm
// as it is written down (a layout record per node, profile walks for every
// node with children, and one fresh recursive walk from the root for every
// row), with the output batched: each row is put together in a buffer, its
// blanks as runs, and written with one fwrite into a 1 MiB stream buffer.
// The reference that the drawing's instruction counts are held against.
//
//   bst-floor-draw HEIGHT DRAWS
//
// draws, DRAWS times, the perfect tree of the given height whose values
// 1 .. 2^(HEIGHT+1) - 1 were inserted in level order (W4: 11 and 10), through
// the tree module's bstInsert.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bst.h"

namespace {

constexpr int MAX_DRAW_HEIGHT = 1000;
constexpr int PROFILE_FAR = 1 << 20;
constexpr int GAP = 3;

struct Layout {
  Layout *left, *right;
  int edgeLength, height, labelLength, parentDir;
  char label[11];
};

int leftProfile[MAX_DRAW_HEIGHT];
int rightProfile[MAX_DRAW_HEIGHT];

Layout *build(const struct node *t) {
  if (t == nullptr) return nullptr;
  Layout *record = static_cast<Layout *>(malloc(sizeof(Layout)));
  if (record == nullptr) exit(1);
  record->left = build(t->left);
  record->right = build(t->right);
  if (record->left != nullptr) record->left->parentDir = -1;
  if (record->right != nullptr) record->right->parentDir = 1;
  snprintf(record->label, sizeof record->label, "%d", t->value);
  record->labelLength = static_cast<int>(strlen(record->label));
  return record;
}

void release(Layout *record) {
  if (record == nullptr) return;
  release(record->left);
  release(record->right);
  free(record);
}

void measureLeft(const Layout *n, int x, int y) {
  if (n == nullptr) return;
  int isLeft = n->parentDir == -1;
  if (y < MAX_DRAW_HEIGHT) leftProfile[y] = std::min(leftProfile[y], x - (n->labelLength - isLeft) / 2);
  if (n->left != nullptr) {
    for (int i = 1; i <= n->edgeLength && y + i < MAX_DRAW_HEIGHT; i++)
      leftProfile[y + i] = std::min(leftProfile[y + i], x - i);
  }
  measureLeft(n->left, x - n->edgeLength - 1, y + n->edgeLength + 1);
  measureLeft(n->right, x + n->edgeLength + 1, y + n->edgeLength + 1);
}

void measureRight(const Layout *n, int x, int y) {
  if (n == nullptr) return;
  int notLeft = n->parentDir != -1;
  if (y < MAX_DRAW_HEIGHT) rightProfile[y] = std::max(rightProfile[y], x + (n->labelLength - notLeft) / 2);
  if (n->right != nullptr) {
    for (int i = 1; i <= n->edgeLength && y + i < MAX_DRAW_HEIGHT; i++)
      rightProfile[y + i] = std::max(rightProfile[y + i], x + i);
  }
  measureRight(n->left, x - n->edgeLength - 1, y + n->edgeLength + 1);
  measureRight(n->right, x + n->edgeLength + 1, y + n->edgeLength + 1);
}

void measureEdges(Layout *n) {
  if (n == nullptr) return;
  measureEdges(n->left);
  measureEdges(n->right);
  if (n->left == nullptr && n->right == nullptr) {
    n->edgeLength = 0;
  } else {
    int shorter = 0;
    if (n->left != nullptr) {
      for (int i = 0; i < std::min(n->left->height, MAX_DRAW_HEIGHT); i++) rightProfile[i] = -PROFILE_FAR;
      measureRight(n->left, 0, 0);
      shorter = n->left->height;
    }
    if (n->right != nullptr) {
      for (int i = 0; i < std::min(n->right->height, MAX_DRAW_HEIGHT); i++) leftProfile[i] = PROFILE_FAR;
      measureLeft(n->right, 0, 0);
      shorter = std::min(n->right->height, shorter);
    } else {
      shorter = 0;
    }
    int delta = 4;
    for (int i = 0; i < shorter && i < MAX_DRAW_HEIGHT; i++)
      delta = std::max(delta, GAP + 1 + rightProfile[i] - leftProfile[i]);
    bool shortChild =
        (n->left != nullptr && n->left->height == 1) || (n->right != nullptr && n->right->height == 1);
    if (shortChild && delta > 4) delta--;
    n->edgeLength = (delta + 1) / 2 - 1;
  }
  int h = 1;
  if (n->left != nullptr) h = std::max(h, n->left->height + n->edgeLength + 1);
  if (n->right != nullptr) h = std::max(h, n->right->height + n->edgeLength + 1);
  n->height = h;
}

// The row being put together, and its length: the column of its next item.
char row[1 << 16];
int rowLength = 0;

void pad(int column) {
  if (column > rowLength) {
    memset(row + rowLength, ' ', static_cast<size_t>(column - rowLength));
    rowLength = column;
  }
}

void drawRow(const Layout *n, int x, int level) {
  if (n == nullptr) return;
  int isLeft = n->parentDir == -1;
  if (level == 0) {
    pad(x - (n->labelLength - isLeft) / 2);
    memcpy(row + rowLength, n->label, static_cast<size_t>(n->labelLength));
    rowLength += n->labelLength;
  } else if (level <= n->edgeLength) {
    if (n->left != nullptr) {
      pad(x - level);
      row[rowLength++] = '/';
    }
    if (n->right != nullptr) {
      pad(x + level);
      row[rowLength++] = '\\';
    }
  } else {
    drawRow(n->left, x - n->edgeLength - 1, level - n->edgeLength - 1);
    drawRow(n->right, x + n->edgeLength + 1, level - n->edgeLength - 1);
  }
}

void draw(const struct node *t) {
  if (t == nullptr) return;
  Layout *root = build(t);
  root->parentDir = 0;
  measureEdges(root);
  int rows = std::min(root->height, MAX_DRAW_HEIGHT);
  for (int i = 0; i < rows; i++) leftProfile[i] = PROFILE_FAR;
  measureLeft(root, 0, 0);
  int xmin = 0;
  for (int i = 0; i < rows; i++) xmin = std::min(xmin, leftProfile[i]);
  for (int i = 0; i < root->height; i++) {
    rowLength = 0;
    drawRow(root, -xmin, i);
    row[rowLength++] = '\n';
    fwrite(row, 1, static_cast<size_t>(rowLength), stdout);
  }
  if (root->height >= MAX_DRAW_HEIGHT)
    printf("(Tree is taller than %d; may be drawn incorrectly.)\n", MAX_DRAW_HEIGHT);
  release(root);
}

}  // namespace

int main(int argc, char **argv) {
  int height = argc == 3 ? atoi(argv[1]) : -1;
  int draws = argc == 3 ? atoi(argv[2]) : -1;
  if (height < 0 || height > 16 || draws < 0) {
    fprintf(stderr, "usage: %s HEIGHT DRAWS (a perfect tree of height at most 16)\n", argv[0]);
    return 2;
  }
  static char buffer[1 << 20];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  int size = (1 << (height + 1)) - 1;
  struct node *tree = nullptr;
  for (int level = 0; level <= height; level++) {
    int step = (size + 1) >> level;  // the distance between the nodes of this level
    for (int value = step / 2; value <= size; value += step) tree = bstInsert(tree, value);
  }
  for (int i = 0; i < draws; i++) draw(tree);
  bstFree(tree);
  return 0;
}
