// SPDX-License-Identifier: MIT
// Unit tests of the tree module on small trees: every operation on a table of
// shapes, the rules for deleting, pruning and joining, the empty tree, the
// extreme int values, and a seeded comparison with a recursive reference.
#include "bst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tree_helpers.h"

namespace {

using bsttest::captureStdout;
using bsttest::fromInsertions;
using bsttest::isOrdered;
using bsttest::numbers;
using bsttest::preorderValues;
using bsttest::shape;
using bsttest::Tree;

TEST(bst, new_node_holds_the_value_and_no_children) {
  for (int v : {-5, 0, 7, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(v);
    struct node *n = newNode(v);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value, v);
    EXPECT_EQ(n->left, nullptr);
    EXPECT_EQ(n->right, nullptr);
    // A node is one malloc block: under AddressSanitizer, free() of memory
    // from new (or of a block inside a larger one) is reported.
    free(n);
  }
}

TEST(bst, every_operation_accepts_the_empty_tree) {
  for (int v : {0, -1, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(bstSearch(nullptr, v)) << v;
    EXPECT_EQ(bstDelete(nullptr, v), nullptr) << v;
  }
  EXPECT_EQ(bstSize(nullptr), 0);
  EXPECT_EQ(bstHeight(nullptr), -1);
  EXPECT_EQ(bstPrune(nullptr, 1, 9), nullptr);
  EXPECT_EQ(bstPrune(nullptr, 9, 1), nullptr);
  EXPECT_EQ(bstPrune(nullptr, INT_MIN, INT_MAX), nullptr);
  EXPECT_EQ(bstJoin(nullptr, nullptr), nullptr);
  bstFree(nullptr);
  EXPECT_EQ(captureStdout([] {
              bstPreOrder(nullptr);
              bstInOrder(nullptr);
              bstPostOrder(nullptr);
              bstShow(nullptr);
            }),
            "");

  Tree one(bstInsert(nullptr, 7));
  EXPECT_EQ(shape(one.root), "7");
}

// One row per tree: the insertion order that builds it and what every
// read-only operation must say about it. Shapes and traversals are worked out
// by hand from the insertion order.
struct ShapeCase {
  const char *name;
  std::vector<int> insertions;
  std::string shape;
  int size;
  int height;  // in edges
  std::string pre, in, post;
};

const std::vector<ShapeCase> kShapes = {
    {"empty", {}, "", 0, -1, "", "", ""},
    {"one node", {5}, "5", 1, 0, "5 ", "5 ", "5 "},
    {"root with two leaves", {2, 1, 3}, "2(1,3)", 3, 1, "2 1 3 ", "1 2 3 ", "1 3 2 "},
    {"left child with two leaves",
     {5, 3, 8, 1, 4},
     "5(3(1,4),8)",
     5,
     2,
     "5 3 1 4 8 ",
     "1 3 4 5 8 ",
     "1 4 3 8 5 "},
    {"right child only", {1, 2}, "1(.,2)", 2, 1, "1 2 ", "1 2 ", "2 1 "},
    {"smallest int as left child",
     {-7, INT_MIN},
     "-7(-2147483648,.)",
     2,
     1,
     "-7 -2147483648 ",
     "-2147483648 -7 ",
     "-2147483648 -7 "},
    {"duplicates stored once", {5, 3, 8, 3, 5, 8, 5}, "5(3,8)", 3, 1, "5 3 8 ", "3 5 8 ", "3 8 5 "},
    {"zigzag", {1, 9, 2, 8, 3}, "1(.,9(2(.,8(3,.)),.))", 5, 4, "1 9 2 8 3 ", "1 2 3 8 9 ", "3 8 2 9 1 "},
    {"int extremes",
     {0, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1},
     "0(-2147483648(.,-2147483647),2147483647(2147483646,.))",
     5,
     2,
     "0 -2147483648 -2147483647 2147483647 2147483646 ",
     "-2147483648 -2147483647 0 2147483646 2147483647 ",
     "-2147483647 -2147483648 2147483646 2147483647 0 "},
    {"uneven depths",
     {10, 5, 1, 7, 8, 20},
     "10(5(1,7(.,8)),20)",
     6,
     3,
     "10 5 1 7 8 20 ",
     "1 5 7 8 10 20 ",
     "1 8 7 5 20 10 "},
};

TEST(bst, insert_builds_the_leaf_insertion_shape_and_keeps_the_root) {
  for (const ShapeCase &c : kShapes) {
    SCOPED_TRACE(c.name);
    Tree tree;
    for (int v : c.insertions) {
      struct node *before = tree.root;
      tree.root = bstInsert(tree.root, v);
      if (before != nullptr) {
        EXPECT_EQ(tree.root, before) << "inserting " << v << " moved the root";
      }
      EXPECT_TRUE(bstSearch(tree.root, v)) << v;
    }
    EXPECT_EQ(shape(tree.root), c.shape);
    EXPECT_EQ(bstSize(tree.root), c.size);
    EXPECT_EQ(bstHeight(tree.root), c.height);
  }
}

TEST(bst, search_finds_exactly_the_values_held) {
  for (const ShapeCase &c : kShapes) {
    SCOPED_TRACE(c.name);
    Tree tree = fromInsertions(c.insertions);
    std::set<int> held(c.insertions.begin(), c.insertions.end());
    std::set<int64_t> probes = {0, -1, 1, INT_MIN, INT_MAX};
    for (int v : held) probes.insert({int64_t{v} - 1, int64_t{v}, int64_t{v} + 1});
    for (int64_t p : probes) {
      if (p < INT_MIN || p > INT_MAX) continue;
      int v = static_cast<int>(p);
      EXPECT_EQ(bstSearch(tree.root, v), held.count(v) == 1) << v;
    }
    EXPECT_EQ(shape(tree.root), c.shape) << "search changed the tree";
  }
}

TEST(bst, traversals_print_each_value_and_one_blank) {
  for (const ShapeCase &c : kShapes) {
    SCOPED_TRACE(c.name);
    Tree tree = fromInsertions(c.insertions);
    EXPECT_EQ(captureStdout([&] { bstPreOrder(tree.root); }), c.pre);
    EXPECT_EQ(captureStdout([&] { bstInOrder(tree.root); }), c.in);
    EXPECT_EQ(captureStdout([&] { bstPostOrder(tree.root); }), c.post);
    EXPECT_EQ(shape(tree.root), c.shape) << "a traversal changed the tree";
  }
}

// ---- A drawing a line at a time ------------------------------------------------

// The lines a drawing writes a line at a time on a temporary file.
std::string drawnLineByLine(struct BstDrawing *drawing, int *linesWritten) {
  FILE *file = tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return "";
  }
  *linesWritten = 0;
  while (bstDrawingWriteLine(drawing, file)) ++*linesWritten;
  std::string text;
  rewind(file);
  char piece[1 << 16];
  for (size_t got; (got = fread(piece, 1, sizeof piece, file)) > 0;) text.append(piece, got);
  fclose(file);
  return text;
}

TEST(bst, a_drawing_line_by_line_is_the_drawing_and_knows_its_exact_size) {
  std::mt19937 random(7);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<std::pair<std::string, std::vector<int>>> trees = {
      {"one node", {5}},
      {"worked example", {10, -5, 123, -20, 0}},
      {"extreme labels", {0, INT_MIN, INT_MAX, -1000000000, 999999999}},
  };
  for (int i = 0; i < 60; i++) {
    // Wide and narrow value ranges, so that long labels crowd the rows.
    int range = i % 2 == 0 ? 100 : INT_MAX;
    std::vector<int> values;
    for (int n = pick(2, 300); n > 0; n--) values.push_back(pick(-range, range));
    trees.push_back({"random tree " + std::to_string(i), values});
  }
  // Past the 1000 rows that the layout measures, where subtrees may run
  // into each other, and rows grow wider than the first 1000.
  std::vector<int> zigzag;
  for (int lo = 0, hi = 1000000000; lo < hi; lo += 1000, hi -= 1000) zigzag.insert(zigzag.end(), {hi, lo});
  zigzag.resize(1200);
  trees.push_back({"zigzag of 1200 values", zigzag});
  std::vector<int> chain;
  for (int v = 1; v <= 700; v++) chain.push_back(v);
  trees.push_back({"chain of 700 values", chain});

  for (const auto &[name, values] : trees) {
    SCOPED_TRACE(name);
    Tree tree = fromInsertions(values);
    const std::string expected = captureStdout([&] { bstShow(tree.root); });
    struct BstDrawing *drawing = bstDrawingStart(tree.root);
    ASSERT_NE(drawing, nullptr);
    const int width = bstDrawingWidth(drawing);
    const int lines = bstDrawingLines(drawing);
    int written = 0;
    std::string drawn = drawnLineByLine(drawing, &written);
    EXPECT_FALSE(bstDrawingWriteLine(drawing, stdout)) << "a line after the last";
    bstDrawingEnd(drawing);
    EXPECT_TRUE(drawn == expected) << "line by line, another drawing";
    std::vector<size_t> lengths;  // of every line
    for (size_t start = 0, end; (end = expected.find('\n', start)) != std::string::npos; start = end + 1) {
      lengths.push_back(end - start);
    }
    EXPECT_EQ(lines, static_cast<int>(lengths.size()));
    EXPECT_EQ(written, lines) << "one call a line";
    // Of a drawing of 1000 rows or more, only the first 1000 rows and the
    // warning line count.
    bool tall = lengths.size() > 1000;
    size_t widest = tall ? lengths.back() : 0;
    for (size_t row = 0; row < std::min<size_t>(lengths.size(), 1000); row++)
      widest = std::max(widest, lengths[row]);
    EXPECT_EQ(width, static_cast<int>(widest));
    EXPECT_EQ(shape(tree.root), shape(fromInsertions(values).root)) << "drawing changed the tree";
  }
}

TEST(bst, the_empty_tree_has_no_drawing_and_a_drawing_outlives_changes_to_its_tree) {
  EXPECT_EQ(bstDrawingStart(nullptr), nullptr);
  bstDrawingEnd(nullptr);
  Tree tree = fromInsertions({5, 3, 8});
  struct BstDrawing *drawing = bstDrawingStart(tree.root);
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(bstDrawingWidth(drawing), 5);
  EXPECT_EQ(bstDrawingLines(drawing), 3);
  tree.root = bstDelete(tree.root, 3);  // the layout is a copy
  int written = 0;
  EXPECT_EQ(drawnLineByLine(drawing, &written), "  5\n / \\\n3   8\n");
  bstDrawingEnd(drawing);
}

// A stop that says yes once it has been asked `allowed` times: the lines
// written before it are those it let through.
int stopsAsked = 0;
int stopsAllowed = 0;
bool stopAfterAllowed() { return stopsAsked++ >= stopsAllowed; }

TEST(bst, a_drawing_written_whole_stops_at_a_line_end_when_asked_and_goes_on_after) {
  Tree tree = fromInsertions({4, 2, 6, 1, 3, 5, 7});
  const std::string whole = captureStdout([&] { bstShow(tree.root); });
  struct BstDrawing *drawing = bstDrawingStart(tree.root);
  ASSERT_NE(drawing, nullptr);
  stopsAsked = 0;
  stopsAllowed = 2;
  std::string first =
      captureStdout([&] { EXPECT_FALSE(bstDrawingWrite(drawing, stdout, stopAfterAllowed)); });
  EXPECT_EQ(first, "      4\n     / \\\n") << "two lines, then the stop";
  std::string rest = captureStdout([&] { EXPECT_TRUE(bstDrawingWrite(drawing, stdout, nullptr)); });
  EXPECT_EQ(first + rest, whole);
  EXPECT_TRUE(bstDrawingWrite(drawing, stdout, nullptr)) << "nothing left is all written";
  bstDrawingEnd(drawing);
}

// A tree, an operation on it, and the shape it must leave.
struct DeleteCase {
  const char *name;
  std::vector<int> insertions;
  int value;
  std::string shape;
};

TEST(bst, delete_lifts_a_lone_child_or_the_in_order_successor) {
  const std::vector<DeleteCase> cases = {
      {"empty tree", {}, 7, ""},
      {"the only node", {5}, 5, ""},
      {"absent value", {5, 3, 8}, 4, "5(3,8)"},
      {"absent beyond the largest", {5, 3, 8}, INT_MAX, "5(3,8)"},
      {"leaf", {5, 3, 8}, 3, "5(.,8)"},
      {"one child on the left", {5, 3, 1}, 3, "5(1,.)"},
      {"one child on the right", {5, 3, 4}, 3, "5(4,.)"},
      {"root with one child", {5, 8, 7, 9}, 5, "8(7,9)"},
      {"root whose successor is its right child", {5, 3, 8, 9}, 5, "8(3,9)"},
      // 10(5,20(15(12(.,13),17),25)): the successor 12 takes the root's
      // place and its right subtree 13 moves up where 12 stood.
      {"root with two children", {10, 5, 20, 15, 25, 12, 17, 13}, 10, "12(5,20(15(13,17),25))"},
      // 50(30(20,40(35(.,37),45)),70): 35 replaces 30, 37 moves up.
      {"inner node with two children", {50, 30, 70, 20, 40, 35, 45, 37}, 30, "50(35(20,40(37,45)),70)"},
      {"smallest int", {0, INT_MIN, INT_MAX}, INT_MIN, "0(.,2147483647)"},
      {"largest int at the root", {INT_MAX, INT_MIN, 0}, INT_MAX, "-2147483648(.,0)"},
  };
  for (const DeleteCase &c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree = fromInsertions(c.insertions);
    tree.root = bstDelete(tree.root, c.value);
    EXPECT_EQ(shape(tree.root), c.shape);
    EXPECT_FALSE(bstSearch(tree.root, c.value));
  }
}

TEST(bst, delete_of_an_absent_value_keeps_the_root) {
  Tree tree = fromInsertions({5, 3, 8});
  struct node *root = tree.root;
  tree.root = bstDelete(tree.root, 6);
  EXPECT_EQ(tree.root, root);
  EXPECT_EQ(shape(tree.root), "5(3,8)");
}

struct PruneCase {
  const char *name;
  std::vector<int> insertions;
  int lo, hi;
  std::string shape;
};

TEST(bst, prune_keeps_the_range_in_place) {
  // 50(30(20,40(35,45)),70(60(.,65),80))
  const std::vector<int> wide = {50, 30, 70, 20, 40, 60, 80, 35, 45, 65};
  // 50(10(5,30(20(15,25),40)),.): cuts on two levels of the left side.
  const std::vector<int> leftDeep = {50, 10, 5, 30, 20, 40, 15, 25};
  const std::vector<int> extremes = {0, INT_MIN, INT_MAX};
  const std::vector<PruneCase> cases = {
      {"whole int range", wide, INT_MIN, INT_MAX, "50(30(20,40(35,45)),70(60(.,65),80))"},
      {"bounds on held values are kept", wide, 35, 65, "50(40(35,45),60(.,65))"},
      {"cut on both sides", wide, 36, 64, "50(40(.,45),60)"},
      {"left side kept whole", wide, 20, 60, "50(30(20,40(35,45)),60)"},
      {"root below lo", wide, 55, 100, "70(60(.,65),80)"},
      {"root above hi", wide, 0, 45, "30(20,40(35,45))"},
      {"single value deep down", wide, 65, 65, "65"},
      {"nothing in range", wide, 41, 44, ""},
      {"lo greater than hi", wide, 60, 40, ""},
      {"everything below lo", wide, 81, INT_MAX, ""},
      {"removed node replaced by its pruned right subtree", leftDeep, 22, 100, "50(30(25,40),.)"},
      {"smallest int only", extremes, INT_MIN, INT_MIN, "-2147483648"},
      {"largest int only", extremes, INT_MAX, INT_MAX, "2147483647"},
      {"both extremes cut", extremes, INT_MIN + 1, INT_MAX - 1, "0"},
      {"reversed extremes", extremes, INT_MAX, INT_MIN, ""},
  };
  for (const PruneCase &c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree = fromInsertions(c.insertions);
    tree.root = bstPrune(tree.root, c.lo, c.hi);
    EXPECT_EQ(shape(tree.root), c.shape);
  }
}

struct JoinCase {
  const char *name;
  std::vector<int> smaller, larger;
  std::string shape;
};

TEST(bst, join_puts_the_smallest_of_the_larger_tree_at_the_root) {
  const std::vector<JoinCase> cases = {
      {"both empty", {}, {}, ""},
      {"smaller empty", {}, {5, 3}, "5(3,.)"},
      {"larger empty", {2, 1}, {}, "2(1,.)"},
      // 8(6(.,7),9): 6 becomes the root and 7 moves up into its place.
      {"smallest deep in the larger tree", {2, 1, 3}, {8, 6, 9, 7}, "6(2(1,3),8(7,9))"},
      {"larger tree's root is its smallest", {1}, {5, 9}, "5(1,9)"},
      {"int extremes", {INT_MIN}, {INT_MAX}, "2147483647(-2147483648,.)"},
  };
  for (const JoinCase &c : cases) {
    SCOPED_TRACE(c.name);
    Tree small = fromInsertions(c.smaller);
    Tree large = fromInsertions(c.larger);
    Tree joined(bstJoin(small.release(), large.release()));
    EXPECT_EQ(shape(joined.root), c.shape);
  }
}

// ---- Seeded comparison with a reference -----------------------------------
//
// A recursive textbook tree with the same rules (a deleted node with two
// children gives its place to its in-order successor, a prune keeps the
// remaining nodes in their relative places), written differently (delete
// copies the successor's value up and deletes the successor from the right
// subtree; prune recurses), so that the shapes after a long random sequence
// of operations can be compared node for node.

struct Ref {
  int value;
  std::unique_ptr<Ref> left, right;
};
using RefTree = std::unique_ptr<Ref>;

void refInsert(RefTree &t, int v) {
  if (!t) {
    t = std::make_unique<Ref>(Ref{v, nullptr, nullptr});
  } else if (v < t->value) {
    refInsert(t->left, v);
  } else if (v > t->value) {
    refInsert(t->right, v);
  }
}

void refDelete(RefTree &t, int v) {
  if (!t) return;
  if (v < t->value) return refDelete(t->left, v);
  if (v > t->value) return refDelete(t->right, v);
  if (!t->left) {
    t = std::move(t->right);
  } else if (!t->right) {
    t = std::move(t->left);
  } else {
    const Ref *successor = t->right.get();
    while (successor->left) successor = successor->left.get();
    t->value = successor->value;
    refDelete(t->right, t->value);
  }
}

RefTree refPrune(RefTree t, int lo, int hi) {
  if (!t) return nullptr;
  if (t->value < lo) return refPrune(std::move(t->right), lo, hi);
  if (t->value > hi) return refPrune(std::move(t->left), lo, hi);
  t->left = refPrune(std::move(t->left), lo, hi);
  t->right = refPrune(std::move(t->right), lo, hi);
  return t;
}

void refOrders(const Ref *t, std::vector<int> &pre, std::vector<int> &in, std::vector<int> &post) {
  if (t == nullptr) return;
  pre.push_back(t->value);
  refOrders(t->left.get(), pre, in, post);
  in.push_back(t->value);
  refOrders(t->right.get(), pre, in, post);
  post.push_back(t->value);
}

int refHeight(const Ref *t) {
  return t == nullptr ? -1 : 1 + std::max(refHeight(t->left.get()), refHeight(t->right.get()));
}

TEST(bst, random_deletes_and_prunes_leave_the_shapes_of_a_recursive_reference) {
  for (unsigned seed : {1u, 2u, 3u, 42u, 2024u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Mostly small values, so that deletes and duplicates hit, and now and
    // then an extreme one.
    auto value = [&]() {
      int roll = pick(0, 39);
      if (roll == 0) return INT_MIN;
      if (roll == 1) return INT_MAX;
      return pick(-40, 40);
    };
    Tree tree;
    RefTree ref;
    for (int step = 0; step < 1500; step++) {
      int op = pick(0, 99);
      if (op < 55) {
        int v = value();
        tree.root = bstInsert(tree.root, v);
        refInsert(ref, v);
      } else if (op < 90) {
        int v = value();
        tree.root = bstDelete(tree.root, v);
        refDelete(ref, v);
      } else {
        // Now and then lo above hi, or a bound at the end of the int range.
        int lo = pick(-45, 45);
        int hi = lo + pick(-3, 60);
        if (op == 90) lo = INT_MIN;
        if (op == 91) hi = INT_MAX;
        tree.root = bstPrune(tree.root, lo, hi);
        ref = refPrune(std::move(ref), lo, hi);
      }
      std::vector<int> pre, in, post;
      refOrders(ref.get(), pre, in, post);
      ASSERT_TRUE(isOrdered(tree.root)) << "step " << step;
      ASSERT_EQ(preorderValues(tree.root), pre) << "step " << step;
      ASSERT_EQ(bstSize(tree.root), static_cast<int>(pre.size())) << "step " << step;
      ASSERT_EQ(bstHeight(tree.root), refHeight(ref.get())) << "step " << step;
      int probe = value();
      ASSERT_EQ(bstSearch(tree.root, probe), std::binary_search(in.begin(), in.end(), probe))
          << "step " << step << ", value " << probe;
      if (step % 100 == 99) {
        ASSERT_EQ(captureStdout([&] { bstPreOrder(tree.root); }), numbers(pre)) << "step " << step;
        ASSERT_EQ(captureStdout([&] { bstInOrder(tree.root); }), numbers(in)) << "step " << step;
        ASSERT_EQ(captureStdout([&] { bstPostOrder(tree.root); }), numbers(post)) << "step " << step;
      }
    }
  }
}

}  // namespace
