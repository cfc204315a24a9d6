// SPDX-License-Identifier: MIT
// The tree module on trees as deep as they are large: chains of a million
// nodes, linked directly (inserting them would take quadratic time). Every tree
// operation on them runs in a thread with a 256 KiB stack (see onSmallStack),
// so a walk that recursed along the depth would overflow and crash the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "bst.h"
#include "tree_helpers.h"

namespace {

using bsttest::captureStdout;
using bsttest::isOrdered;
using bsttest::numbers;
using bsttest::onSmallStack;
using bsttest::preorderValues;
using bsttest::Tree;

constexpr int kDepth = 1000000;

// Links one node per value, each the child of the one before, on the side
// its value calls for. The values must make a search tree (each between the
// bounds its ancestors set), which isOrdered confirms in the tests.
struct node *linkChain(const std::vector<int> &path) {
  struct node *root = nullptr;
  struct node *last = nullptr;
  for (int v : path) {
    struct node *fresh = newNode(v);
    if (last == nullptr) {
      root = fresh;
    } else if (v < last->value) {
      last->left = fresh;
    } else {
      last->right = fresh;
    }
    last = fresh;
  }
  return root;
}

// The chain shapes, each a test parameter so that ctest runs them side by
// side.
enum class Shape { right, left, zigzag };

const char *shapeName(Shape shape) {
  switch (shape) {
    case Shape::right:
      return "right_chain";
    case Shape::left:
      return "left_chain";
    case Shape::zigzag:
      return "zigzag";
  }
  return "unknown";
}

// How gtest shows the parameter in test names and messages.
void PrintTo(Shape shape, std::ostream *out) { *out << shapeName(shape); }

// A chain: its values from the root down, and a value that is not held and
// whose insertion lands below the deepest node. Values are even, so odd ones
// fall between them.
struct Chain {
  std::vector<int> path;
  int below;
};

Chain chain(Shape shape) {
  Chain c;
  c.path.reserve(kDepth);
  switch (shape) {
    case Shape::right:  // 2, 4, ..., 2N: each node the right child of the one before
      for (int i = 1; i <= kDepth; i++) c.path.push_back(2 * i);
      c.below = 2 * kDepth + 1;
      break;
    case Shape::left:  // 2N, ..., 4, 2: each the left child
      for (int i = kDepth; i >= 1; i--) c.path.push_back(2 * i);
      c.below = 1;
      break;
    case Shape::zigzag:  // 2, 2N, 4, 2N-2, ...: right, left, right, ... down to N, N+2
      for (int i = 1; i <= kDepth / 2; i++) {
        c.path.push_back(2 * i);
        c.path.push_back(2 * (kDepth + 1 - i));
      }
      c.below = kDepth + 1;  // left of N+2, the deepest
      break;
  }
  return c;
}

std::vector<int> without(std::vector<int> values, int v) {
  values.erase(std::find(values.begin(), values.end(), v));
  return values;
}

// Frees the tree on the small stack; the handle is left empty.
void freeOnSmallStack(Tree &tree) {
  struct node *root = tree.release();
  onSmallStack([root] { bstFree(root); });
}

class bst_deep : public testing::TestWithParam<Shape> {};

std::string testName(const testing::TestParamInfo<Shape> &which) { return shapeName(which.param); }

INSTANTIATE_TEST_SUITE_P(million, bst_deep, testing::Values(Shape::right, Shape::left, Shape::zigzag),
                         testName);

TEST_P(bst_deep, report_and_traverse) {
  const Chain c = chain(GetParam());
  Tree tree(linkChain(c.path));
  ASSERT_TRUE(isOrdered(tree.root));

  int size = 0, height = 0;
  bool deepest = false, bottom = true, top = false;
  onSmallStack([&] {
    size = bstSize(tree.root);
    height = bstHeight(tree.root);
    deepest = bstSearch(tree.root, c.path.back());
    bottom = bstSearch(tree.root, c.below);
    top = bstSearch(tree.root, c.path.front());
  });
  EXPECT_EQ(size, kDepth);
  EXPECT_EQ(height, kDepth - 1);
  EXPECT_TRUE(deepest);
  EXPECT_FALSE(bottom);
  EXPECT_TRUE(top);

  // In a chain, pre-order is the path, post-order the path upwards and
  // in-order the values sorted: 2, 4, ..., 2N for every shape here.
  std::vector<int> upwards(c.path.rbegin(), c.path.rend());
  EXPECT_EQ(captureStdout([&] { onSmallStack([&] { bstPreOrder(tree.root); }); }), numbers(c.path));
  EXPECT_EQ(captureStdout([&] { onSmallStack([&] { bstInOrder(tree.root); }); }),
            numbers(chain(Shape::right).path));
  EXPECT_EQ(captureStdout([&] { onSmallStack([&] { bstPostOrder(tree.root); }); }), numbers(upwards));

  EXPECT_EQ(preorderValues(tree.root), c.path) << "a read-only call changed the tree";
  freeOnSmallStack(tree);
}

TEST_P(bst_deep, insert_and_delete) {
  const Chain c = chain(GetParam());
  Tree tree(linkChain(c.path));
  struct node *root = tree.root;

  int size = 0, height = 0;
  bool found = false;
  onSmallStack([&] {
    tree.root = bstInsert(tree.root, c.below);
    tree.root = bstInsert(tree.root, c.path.back());  // held already
    height = bstHeight(tree.root);
    found = bstSearch(tree.root, c.below);
  });
  EXPECT_EQ(tree.root, root);
  EXPECT_EQ(height, kDepth);
  EXPECT_TRUE(found);
  std::vector<int> expected = c.path;
  expected.push_back(c.below);
  EXPECT_EQ(preorderValues(tree.root), expected);

  // The new leaf, then the old deepest leaf, then the root and a node in
  // the middle, both with one child, which moves up into their place.
  int middle = c.path[kDepth / 2];
  onSmallStack([&] {
    tree.root = bstDelete(tree.root, c.below);
    tree.root = bstDelete(tree.root, c.path.back());
    tree.root = bstDelete(tree.root, c.path.front());
    tree.root = bstDelete(tree.root, middle);
    tree.root = bstDelete(tree.root, c.below);  // no longer held
    size = bstSize(tree.root);
    height = bstHeight(tree.root);
    found = bstSearch(tree.root, middle);
  });
  expected = without(c.path, c.path.back());
  expected = without(expected, c.path.front());
  expected = without(expected, middle);
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(tree.root->value, c.path[1]);
  EXPECT_EQ(size, kDepth - 3);
  EXPECT_EQ(height, kDepth - 4);
  EXPECT_FALSE(found);
  EXPECT_TRUE(isOrdered(tree.root));
  EXPECT_EQ(preorderValues(tree.root), expected);
  freeOnSmallStack(tree);
}

TEST_P(bst_deep, prune) {
  // Values run from 2 to 2N; both bounds are held values.
  const int lo = kDepth / 2, hi = 3 * (kDepth / 2);
  ASSERT_EQ(lo % 2, 0);
  const Chain c = chain(GetParam());
  Tree tree(linkChain(c.path));
  struct node *root = tree.root;

  onSmallStack([&] {
    tree.root = bstPrune(tree.root, INT_MIN, INT_MAX);
    tree.root = bstPrune(tree.root, 2, 2 * kDepth);
  });
  EXPECT_EQ(tree.root, root);
  EXPECT_EQ(preorderValues(tree.root), c.path) << "a prune that keeps everything changed the tree";

  // The kept nodes stay in their order along the chain.
  int size = 0, height = 0;
  onSmallStack([&] {
    tree.root = bstPrune(tree.root, lo, hi);
    size = bstSize(tree.root);
    height = bstHeight(tree.root);
  });
  std::vector<int> kept;
  for (int v : c.path) {
    if (v >= lo && v <= hi) kept.push_back(v);
  }
  EXPECT_EQ(size, (hi - lo) / 2 + 1);
  EXPECT_EQ(height, size - 1);
  EXPECT_TRUE(isOrdered(tree.root));
  EXPECT_EQ(preorderValues(tree.root), kept);

  // lo above hi: the rest goes, every node freed (LeakSanitizer checks).
  onSmallStack([&] { tree.root = bstPrune(tree.root, hi, lo); });
  EXPECT_EQ(tree.root, nullptr);
}

TEST(bst, deep_join_then_delete_with_two_children) {
  // t1: -2N, ..., -4, -2 down a right chain; t2: 2N, ..., 4, 2 down a left
  // chain, so the smallest value of t2 sits a million levels down.
  std::vector<int> smaller, larger;
  for (int i = kDepth; i >= 1; i--) smaller.push_back(-2 * i);
  for (int i = kDepth; i >= 1; i--) larger.push_back(2 * i);
  Tree t1(linkChain(smaller));
  Tree t2(linkChain(larger));

  Tree joined;
  int size = 0, height = 0;
  onSmallStack([&] {
    joined.root = bstJoin(t1.release(), t2.release());
    size = bstSize(joined.root);
    height = bstHeight(joined.root);
  });
  ASSERT_NE(joined.root, nullptr);
  EXPECT_EQ(joined.root->value, 2);
  EXPECT_EQ(size, 2 * kDepth);
  EXPECT_EQ(height, kDepth);
  std::vector<int> expected = {2};
  expected.insert(expected.end(), smaller.begin(), smaller.end());
  expected.insert(expected.end(), larger.begin(), larger.end() - 1);
  EXPECT_EQ(preorderValues(joined.root), expected);

  // The root has two children; its successor 4 is the deepest node of the
  // right subtree and takes the root's place.
  onSmallStack([&] {
    joined.root = bstDelete(joined.root, 2);
    size = bstSize(joined.root);
  });
  ASSERT_NE(joined.root, nullptr);
  EXPECT_EQ(joined.root->value, 4);
  EXPECT_EQ(size, 2 * kDepth - 1);
  expected = {4};
  expected.insert(expected.end(), smaller.begin(), smaller.end());
  expected.insert(expected.end(), larger.begin(), larger.end() - 2);
  EXPECT_EQ(preorderValues(joined.root), expected);
  EXPECT_TRUE(isOrdered(joined.root));
  freeOnSmallStack(joined);
}

// A drawing's output grows with the square of a chain's depth, so this one is
// only deep enough to go well past the 1000 rows the layout measures.
TEST(bst, deep_right_chain_drawing) {
  const int count = 1500;
  std::vector<int> path;
  for (int v = 1; v <= count; v++) path.push_back(v);
  Tree tree(linkChain(path));

  // Every node but the last has one child, so one edge row: node k stands
  // at centre column 2k, its label (a right child's) starting L / 2 columns
  // left of it, and the "\" below it at column 2k + 1.
  std::string expected;
  for (int k = 0; k < count; k++) {
    std::string label = std::to_string(path[static_cast<size_t>(k)]);
    int length = static_cast<int>(label.size());
    expected += std::string(static_cast<size_t>(2 * k - length / 2), ' ') + label + "\n";
    if (k + 1 < count) expected += std::string(static_cast<size_t>(2 * k + 1), ' ') + "\\\n";
  }
  expected += "(Tree is taller than 1000; may be drawn incorrectly.)\n";

  EXPECT_EQ(captureStdout([&] { onSmallStack([&] { bstShow(tree.root); }); }), expected);
  freeOnSmallStack(tree);
}

}  // namespace
