// SPDX-License-Identifier: MIT
// Helpers shared by the unit tests of the tree module: an owning handle for a
// tree, independent views of a tree's shape, stdout capture and a thread with
// a small stack for the deep-tree tests.
#ifndef TREE_HELPERS_H
#define TREE_HELPERS_H

#include <gtest/gtest.h>
#include <pthread.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bst.h"

namespace bsttest {

// Owns a tree and frees it when the test ends, even after a failed ASSERT.
// Operations that return a new root are applied through `root`.
struct Tree {
  struct node *root = nullptr;

  Tree() = default;
  explicit Tree(struct node *r) : root(r) {}
  Tree(const Tree &) = delete;
  Tree &operator=(const Tree &) = delete;
  Tree(Tree &&other) noexcept : root(std::exchange(other.root, nullptr)) {}
  ~Tree() { bstFree(root); }

  // Gives the tree away (to bstJoin or to a test that frees it itself).
  node *release() { return std::exchange(root, nullptr); }
};

// A tree built by inserting the values in the given order (plain leaf
// insertion, so the order fixes the shape).
inline Tree fromInsertions(const std::vector<int> &values) {
  Tree tree;
  for (int v : values) tree.root = bstInsert(tree.root, v);
  return tree;
}

// The shape of a small tree as text: a leaf is its value, an inner node is
// "value(left,right)" with "." for a missing child, the empty tree is "".
// Recursive: only for the small trees of the tables.
inline std::string shape(const struct node *t) {
  if (t == nullptr) return "";
  std::string text = std::to_string(t->value);
  if (t->left == nullptr && t->right == nullptr) return text;
  text += "(";
  text += t->left != nullptr ? shape(t->left) : ".";
  text += ",";
  text += t->right != nullptr ? shape(t->right) : ".";
  text += ")";
  return text;
}

// The values in pre-order, walked with an explicit stack so that it also
// works on the deep trees. Together with isOrdered it pins down the shape: a
// search tree is fixed by its pre-order sequence.
inline std::vector<int> preorderValues(const struct node *t) {
  std::vector<int> values;
  std::vector<const struct node *> pending;
  if (t != nullptr) pending.push_back(t);
  while (!pending.empty()) {
    const struct node *current = pending.back();
    pending.pop_back();
    values.push_back(current->value);
    if (current->right != nullptr) pending.push_back(current->right);
    if (current->left != nullptr) pending.push_back(current->left);
  }
  return values;
}

// True when every value lies strictly between the bounds its ancestors set
// (so no value is stored twice). Explicit stack, any depth.
inline bool isOrdered(const struct node *t) {
  struct Pending {
    const struct node *node;
    int64_t lo;  // exclusive bounds, one beyond the int range at the start
    int64_t hi;
  };
  std::vector<Pending> pending;
  if (t != nullptr) {
    pending.push_back(
        {t, int64_t{std::numeric_limits<int>::min()} - 1, int64_t{std::numeric_limits<int>::max()} + 1});
  }
  while (!pending.empty()) {
    Pending item = pending.back();
    pending.pop_back();
    int64_t v = item.node->value;
    if (v <= item.lo || v >= item.hi) return false;
    if (item.node->left != nullptr) pending.push_back({item.node->left, item.lo, v});
    if (item.node->right != nullptr) pending.push_back({item.node->right, v, item.hi});
  }
  return true;
}

// "%d " for each value, the way the traversals print them. Written straight
// into the string's buffer: the deep tests format millions of values, in
// unoptimized sanitizer builds too.
inline std::string numbers(const std::vector<int> &values) {
  std::string text(values.size() * 12, '\0');  // "-2147483648 " is the longest
  char *next = text.data();
  char *const end = next + text.size();
  for (int v : values) {
    next = std::to_chars(next, end, v).ptr;
    *next++ = ' ';
  }
  text.resize(static_cast<size_t>(next - text.data()));
  return text;
}

// Everything that body writes on standard output (file descriptor 1).
inline std::string captureStdout(const std::function<void()> &body) {
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

// A walk that recursed once per level of a 1,000,000-deep tree would need
// tens of megabytes of stack (even 32 bytes a frame make 32 MB), more than
// the usual 8 MiB main stack and over a hundred times this thread's stack, so
// any such recursion crashes the test here.
constexpr size_t kSmallStack = 256 * 1024;

// Runs body to completion in a thread whose stack is kSmallStack bytes. A
// thread that cannot be had ends the test run: the body must not run anywhere
// else.
inline void onSmallStack(const std::function<void()> &body) {
  pthread_attr_t attr;
  pthread_t thread;
  auto run = [](void *arg) -> void * {
    (*static_cast<const std::function<void()> *>(arg))();
    return nullptr;
  };
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kSmallStack) != 0 ||
      pthread_create(&thread, &attr, run, const_cast<std::function<void()> *>(&body)) != 0 ||
      pthread_join(thread, nullptr) != 0) {
    fputs("cannot run a thread with a small stack\n", stderr);
    std::abort();
  }
  pthread_attr_destroy(&attr);
}

}  // namespace bsttest

#endif
