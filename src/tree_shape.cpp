// SPDX-License-Identifier: MIT
// Shape lines split, compared and read back into trees. The walks keep an
// explicit stack: a sorted run of 10,000 values is a chain as deep.
#include "tree_shape.h"

#include <cerrno>
#include <cstdlib>

#include "bst.h"

std::vector<std::string> shapeLines(const std::string &written) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end = written.find('\n'); end != std::string::npos; end = written.find('\n', from)) {
    lines.push_back(written.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

bool sameShape(const std::string &a, const std::string &b) { return a == b || a == "more" || b == "more"; }

namespace {

// A decimal int as the shapes write it: an optional "-", then digits.
bool readValue(const std::string &word, int &value) {
  if (word.empty() || word == "-") return false;
  for (size_t i = word[0] == '-' ? 1 : 0; i < word.size(); i++) {
    if (word[i] < '0' || word[i] > '9') return false;
  }
  errno = 0;
  char *end = nullptr;
  long parsed = strtol(word.c_str(), &end, 10);
  if (errno != 0 || parsed < -2147483648L || parsed > 2147483647L) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

Shape::Shape(const std::string &line) {
  if (line == "more") {
    what = Kind::more;
    return;
  }
  if (line.compare(0, 6, "twice ") == 0) {
    if (readValue(line.substr(6), twice)) what = Kind::twice;
    return;
  }
  // Each word fills the first empty link still open, in preorder: a value
  // opens its node's left and right links, "." closes the link.
  std::vector<struct node **> open{&tree};
  size_t from = 0;
  while (from <= line.size()) {
    size_t end = line.find(' ', from);
    if (end == std::string::npos) end = line.size();
    std::string word = line.substr(from, end - from);
    from = end + 1;
    if (open.empty()) return;  // words after the whole tree
    struct node **link = open.back();
    open.pop_back();
    int value = 0;
    if (word == ".") continue;
    if (!readValue(word, value)) return;
    *link = newNode(value);
    count++;
    open.push_back(&(*link)->right);
    open.push_back(&(*link)->left);
  }
  if (open.empty()) what = Kind::tree;
}

Shape::~Shape() { bstFree(tree); }

std::optional<std::pair<int, int>> Shape::outOfOrder() const {
  std::vector<const struct node *> path;
  const struct node *at = tree;
  const struct node *previous = nullptr;
  while (at != nullptr || !path.empty()) {
    for (; at != nullptr; at = at->left) path.push_back(at);
    at = path.back();
    path.pop_back();
    if (previous != nullptr && previous->value >= at->value)
      return std::make_pair(previous->value, at->value);
    previous = at;
    at = at->right;
  }
  return std::nullopt;
}
