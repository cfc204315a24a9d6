// SPDX-License-Identifier: MIT
// The traversals that a stop check can end, for output that a person may
// cut short. They serve a person, who never waits on them, so they live
// apart from the plain traversals of bst.cpp, whose code they leave as it
// is; the values are printed in the same form.
#include <charconv>
#include <cstdio>
#include <new>
#include <vector>

#include "bst.h"
#include "out_of_memory.h"

namespace {

// The path of a walk, as deep as the tree: no walk recurses.
class Path {
 public:
  void push(struct node *item) {
    try {
      items_.push_back(item);
    } catch (const std::bad_alloc &) {
      outOfMemory();
    }
  }
  struct node *pop() {
    struct node *top = items_.back();
    items_.pop_back();
    return top;
  }
  struct node *top() const {
    return items_.back();
  }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<struct node *> items_;
};

void show(const struct node *current) {
  char text[16];
  char *end = std::to_chars(text, text + sizeof text - 1, current->value).ptr;
  *end++ = ' ';
  fwrite(text, 1, static_cast<size_t>(end - text), stdout);
}

}  // namespace

bool bstPreOrderUntil(struct node *tree, bool (*stop)()) {
  if (stop == NULL) {
    bstPreOrder(tree);
    return true;
  }
  Path pending;
  if (tree != NULL) pending.push(tree);
  while (!pending.empty()) {
    if (stop()) return false;
    struct node *current = pending.pop();
    show(current);
    if (current->right != NULL) pending.push(current->right);  // below the left: the left subtree first
    if (current->left != NULL) pending.push(current->left);
  }
  return true;
}

bool bstInOrderUntil(struct node *tree, bool (*stop)()) {
  if (stop == NULL) {
    bstInOrder(tree);
    return true;
  }
  Path path;
  struct node *current = tree;
  while (current != NULL || !path.empty()) {
    while (current != NULL) {
      path.push(current);
      current = current->left;
    }
    if (stop()) return false;
    current = path.pop();
    show(current);
    current = current->right;
  }
  return true;
}

bool bstPostOrderUntil(struct node *tree, bool (*stop)()) {
  if (stop == NULL) {
    bstPostOrder(tree);
    return true;
  }
  Path path;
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
      show(top);
      lastShown = path.pop();
    }
  }
  return true;
}
