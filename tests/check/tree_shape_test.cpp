// SPDX-License-Identifier: MIT
// Shape lines read back into trees, compared and checked for the search
// order, and the models' own shape lines, which the check holds theirs to.
#include "tree_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bst.h"
#include "tree_rules.h"

namespace {

// The tree written back as a shape line, to see what was read.
void writeBack(const struct node *tree, std::string &out) {
  if (!out.empty()) out += ' ';
  if (tree == nullptr) {
    out += '.';
    return;
  }
  out += std::to_string(tree->value);
  writeBack(tree->left, out);
  writeBack(tree->right, out);
}

TEST(tree_shape, lines_read_as_trees) {
  struct {
    const char *line;
    Shape::Kind kind;
    size_t size;
  } const cases[] = {
      {".", Shape::Kind::tree, 0},
      {"2 1 . . 3 . .", Shape::Kind::tree, 3},
      {"1 . 2 . 3 . .", Shape::Kind::tree, 3},
      {"-2147483648 . 2147483647 . .", Shape::Kind::tree, 2},
      {"more", Shape::Kind::more, 0},
      {"twice 7", Shape::Kind::twice, 0},
      {"", Shape::Kind::malformed, 0},
      {"2 1 .", Shape::Kind::malformed, 0},           // links left open
      {"2 . . .", Shape::Kind::malformed, 0},         // a word after the whole tree
      {"2  . .", Shape::Kind::malformed, 0},          // two blanks
      {"2 . . ", Shape::Kind::malformed, 0},          // a blank at the end
      {"2147483648 . .", Shape::Kind::malformed, 0},  // beyond int
      {"+2 . .", Shape::Kind::malformed, 0},
      {"twice x", Shape::Kind::malformed, 0},
  };
  for (const auto &c : cases) {
    Shape shape(c.line);
    EXPECT_EQ(shape.kind(), c.kind) << c.line;
    if (c.kind != Shape::Kind::tree) continue;
    EXPECT_EQ(shape.size(), c.size) << c.line;
    std::string back;
    writeBack(shape.root(), back);
    EXPECT_EQ(back, c.line);
  }
  EXPECT_EQ(Shape("twice -3").twiceValue(), -3);
}

TEST(tree_shape, the_first_pair_out_of_order) {
  struct {
    const char *line;
    bool ordered;
    int before, after;
  } const cases[] = {
      {".", true, 0, 0},
      {"2 1 . . 3 . .", true, 0, 0},
      {"2 3 . . 1 . .", false, 3, 2},          // children swapped
      {"5 2 1 . . 6 . . 8 . .", false, 6, 5},  // a value deep on the wrong side of the root
      {"2 2 . . .", false, 2, 2},              // a value held twice
  };
  for (const auto &c : cases) {
    std::optional<std::pair<int, int>> wrong = Shape(c.line).outOfOrder();
    EXPECT_EQ(!wrong, c.ordered) << c.line;
    if (wrong) {
      EXPECT_EQ(*wrong, std::make_pair(c.before, c.after)) << c.line;
    }
  }
}

TEST(tree_shape, lines_split_and_compared) {
  EXPECT_EQ(shapeLines(".\n1 . .\n2 1"), (std::vector<std::string>{".", "1 . ."}));  // the last unfinished
  EXPECT_EQ(shapeLines(""), std::vector<std::string>{});
  EXPECT_TRUE(sameShape("2 1 . . .", "2 1 . . ."));
  EXPECT_FALSE(sameShape("2 1 . . .", "1 . 2 . ."));
  EXPECT_TRUE(sameShape("more", "1 . ."));  // not compared
  EXPECT_TRUE(sameShape("1 . .", "more"));
}

TEST(tree_shape, the_models_write_shape_lines) {
  struct {
    TreeRules rules;
    std::vector<const char *> lines;
    const char *shape;
  } const cases[] = {
      {{}, {}, "."},
      {{}, {"+ 2 1 3"}, "2 1 . . 3 . ."},
      {{}, {"+ 2 1 3", "- 2"}, "3 1 . . ."},
      {{.predecessorDelete = true}, {"+ 2 1 3", "- 2"}, "1 . 3 . ."},
      {{.duplicatesStored = true}, {"+ 2 2"}, "2 . 2 . ."},
  };
  for (const auto &c : cases) {
    ShellModel model(c.rules);
    for (const char *line : c.lines) model.answer(line);
    EXPECT_EQ(model.shapeLine(), c.shape);
    Shape shape(model.shapeLine());
    EXPECT_EQ(shape.kind(), Shape::Kind::tree);
  }
}

}  // namespace
