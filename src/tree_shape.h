// SPDX-License-Identifier: MIT
// The shape lines a shell started with --shapes FD writes at each prompt: the
// tree in preorder, each value or "." for an empty subtree, single spaces,
// then "\n" ("." is the empty tree, "2 1 . . 3 . ." the tree of "+ 2 1 3");
// "twice V" when the walk meets node V a second time; "more" for a tree of
// over 10,000 nodes, which is not compared.
#ifndef TREE_SHAPE_H
#define TREE_SHAPE_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct node;

// The whole lines of what a shell wrote, without their "\n"; an unfinished
// last line is left out.
std::vector<std::string> shapeLines(const std::string &written);

// Whether two shape lines tell the same tree; "more" on either side agrees.
bool sameShape(const std::string &a, const std::string &b);

// One shape line read back into a tree of nodes (from newNode, freed with it).
class Shape {
 public:
  enum class Kind { tree, twice, more, malformed };

  explicit Shape(const std::string &line);
  ~Shape();
  Shape(const Shape &) = delete;
  Shape &operator=(const Shape &) = delete;

  Kind kind() const { return what; }
  int twiceValue() const { return twice; }  // the node met twice, for Kind::twice
  node *root() const { return tree; }
  size_t size() const { return count; }

  // The first two neighbours of the in-order walk that are not strictly
  // increasing, when the tree breaks the search order.
  std::optional<std::pair<int, int>> outOfOrder() const;

 private:
  Kind what = Kind::malformed;
  int twice = 0;
  struct node *tree = nullptr;
  size_t count = 0;
};

#endif
