// SPDX-License-Identifier: MIT
// The models: a plain recursive tree of a few dozen values, with each wrong
// rule a switch in the one place it changes.
#include "tree_rules.h"

#include <climits>
#include <cstdint>
#include <cstdio>

#include "line_input.h"

// Answers the shell's command lines from a small search tree held in memory, under the rules given
// at construction. ShellModel::answer splits a line into words, parses every value it needs, then
// hands root to the recursive helpers. Those that change the tree take the owning link by
// reference, so they can replace or drop a node in place without knowing its parent. The tree and
// the quit flag carry over from line to line, so lines must be given in script order. The const
// queries read the same tree and change nothing.
struct ShellModel::Node {
  int value;
  std::unique_ptr<Node> left;
  std::unique_ptr<Node> right;
};

namespace {

using Link = std::unique_ptr<ShellModel::Node>;

void insert(Link &link, int value, const TreeRules &rules) {
  if (!link) {
    link.reset(new ShellModel::Node{value, nullptr, nullptr});
  } else if (value < link->value) {
    insert(link->left, value, rules);
  } else if (value > link->value || rules.duplicatesStored) {
    // An equal value reaches neither branch under the normal rules and is dropped. With
    // duplicatesStored it goes right, so a second 2 ends up in the right subtree of the first.
    insert(link->right, value, rules);
  }
}

bool holds(const Link &link, int value) {
  if (!link) return false;
  if (value == link->value) return true;
  return holds(value < link->value ? link->left : link->right, value);
}

void remove(Link &link, int value, const TreeRules &rules) {
  if (!link) return;
  if (value != link->value) {
    remove(value < link->value ? link->left : link->right, value, rules);
  } else if (!link->left) {
    // Also covers a leaf, whose right link is empty. The move detaches the child before the old
    // node is freed, so the subtree survives.
    link = std::move(link->right);
  } else if (!link->right) {
    link = std::move(link->left);
  } else if (rules.predecessorDelete) {
    // The rule shows in the shape: deleting 2 from "2 1 . . 3 . ." leaves 1 above 3 here, but 3
    // above 1 in the branch below.
    ShellModel::Node *largest = link->left.get();
    while (largest->right) largest = largest->right.get();
    link->value = largest->value;
    remove(link->left, largest->value, rules);
  } else {
    ShellModel::Node *smallest = link->right.get();
    while (smallest->left) smallest = smallest->left.get();
    link->value = smallest->value;
    // The value is passed by copy, since the node it came from is freed during this call. In a
    // tree of distinct values that node has no left child, so the recursion ends in a simple
    // relink.
    remove(link->right, smallest->value, rules);
  }
}

// A node below lo takes its whole left subtree with it, one above hi its right. The loop tests
// each replacement too: for [3, 4], 5 gives way to its left child 2, and 2 to its right child 3.
// When lo is greater than hi, every value is outside and the tree becomes empty.
void prune(Link &link, int lo, int hi) {
  while (link && (link->value < lo || link->value > hi)) {
    link = std::move(link->value < lo ? link->right : link->left);
  }
  if (!link) return;
  prune(link->left, lo, hi);
  prune(link->right, lo, hi);
}

int size(const Link &link) { return link ? 1 + size(link->left) + size(link->right) : 0; }

int height(const Link &link) {  // in edges
  // -1 makes a leaf come out as 1 + -1 = 0.
  if (!link) return -1;
  int left = height(link->left);
  int right = height(link->right);
  return 1 + (left > right ? left : right);
}

enum class Order { pre, in, post };

void traverse(const Link &link, Order order, std::string &out) {
  if (!link) return;
  // The blank follows the last value too, so a traversal line ends in a blank before its newline.
  std::string own = std::to_string(link->value) + " ";
  if (order == Order::pre) out += own;
  traverse(link->left, order, out);
  if (order == Order::in) out += own;
  traverse(link->right, order, out);
  if (order == Order::post) out += own;
}

// The tree as a shape line writes it: preorder, "." for each empty link.
void shape(const Link &link, std::string &out) {
  // The separator goes before each word but the first, so out must be empty when the walk starts.
  if (!out.empty()) out += ' ';
  if (!link) {
    out += '.';
    return;
  }
  out += std::to_string(link->value);
  shape(link->left, out);
  shape(link->right, out);
}

void collect(const Link &link, bool twoChildrenOnly, std::vector<int> &out) {
  if (!link) return;
  collect(link->left, twoChildrenOnly, out);
  if (!twoChildrenOnly || (link->left && link->right)) out.push_back(link->value);
  collect(link->right, twoChildrenOnly, out);
}

// A value as the shell reads one: white space, a sign, decimal digits naming
// an int and nothing after them. Wrapped, any count of digits is taken
// modulo 2^32.
bool parse(const std::string &word, int &value, bool wrapped) {
  size_t at = 0;
  while (at < word.size() && (word[at] == ' ' || (word[at] >= '\t' && word[at] <= '\r'))) at++;
  bool negative = at < word.size() && word[at] == '-';
  if (at < word.size() && (word[at] == '-' || word[at] == '+')) at++;
  if (at == word.size() || word[at] < '0' || word[at] > '9') return false;
  uint64_t magnitude = 0;
  for (; at < word.size() && word[at] >= '0' && word[at] <= '9'; at++) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(word[at] - '0');
    if (wrapped) {
      // Reducing after each digit gives the same remainder as reducing once at the end, and keeps
      // the product far from overflowing 64 bits.
      magnitude &= 0xffffffffU;
    } else if (magnitude > 2147483648ULL) {
      return false;
    }
  }
  if (at != word.size()) return false;
  if (wrapped) {
    uint32_t bits = static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
    // The upper half of the 32-bit range maps to negative ints: 4294967295 becomes -1, and
    // 2147483648 becomes -2147483648.
    value = bits > INT32_MAX ? static_cast<int>(static_cast<int64_t>(bits) - 4294967296LL)
                             : static_cast<int>(bits);
    return true;
  }
  if (!negative && magnitude > INT_MAX) return false;
  // Negated in 64 bits, as 2147483648 does not fit an int before its sign is applied.
  value = static_cast<int>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
  return true;
}

std::string usage(const char *code, const char *hint) {
  return std::string("Usage: ") + code + " " + hint + "\n";
}

std::string invalid(const std::string &word) { return "Error: Invalid value '" + word + "'\n"; }

}  // namespace

const std::vector<KnownRule> &knownRules() {
  static const std::vector<KnownRule> rules = {
      {"a two-children delete by the in-order predecessor", {.predecessorDelete = true}},
      {"height counted in nodes", {.heightInNodes = true}},
      {"a repeated value stored again", {.duplicatesStored = true}},
      {"out-of-range values wrapped instead of refused", {.valuesWrapped = true}},
  };
  return rules;
}

ShellModel::ShellModel(TreeRules givenRules) : rules(givenRules) {}

// Defined here because destroying root needs the complete Node, which the header only declares.
ShellModel::~ShellModel() = default;

std::optional<std::string> ShellModel::answer(const std::string &line) {
  if (quitted) return std::nullopt;
  std::vector<std::string> words = wordsOf(line);
  // A blank line has an empty answer, which differs from nullopt, the mark of a line the model
  // does not answer.
  if (words.empty()) return "";
  const std::string &code = words[0];
  size_t count = words.size();
  int value = 0;
  if (code == "?") return std::nullopt;
  if (code == "q") {
    quitted = true;
    return "";
  }
  if (code == "+") {
    if (count < 2) return usage("+", "<num>...");
    // All words are parsed before the first insert, so "+ 1 x" reports x and leaves the tree
    // unchanged.
    std::vector<int> values;
    for (size_t i = 1; i < count; i++) {
      if (!parse(words[i], value, rules.valuesWrapped)) return invalid(words[i]);
      values.push_back(value);
    }
    std::string out;
    for (int each : values) {
      insert(root, each, rules);
      // Said even when insert ignored a value already held.
      out += "Inserted " + std::to_string(each) + "\n";
    }
    return out;
  }
  if (code == "-" || code == "f") {
    if (count != 2) return usage(code.c_str(), "<num>");
    if (!parse(words[1], value, rules.valuesWrapped)) return invalid(words[1]);
    if (code == "f")
      return std::to_string(value) + (holds(root, value) ? " is" : " is not") + " in the BST\n";
    // The answer is the same whether or not the value was held.
    remove(root, value, rules);
    return "Deleted " + std::to_string(value) + "\n";
  }
  if (code == "r") {
    if (count != 3) return usage("r", "<lo> <hi>");
    int lo = 0;
    int hi = 0;
    if (!parse(words[1], lo, rules.valuesWrapped)) return invalid(words[1]);
    if (!parse(words[2], hi, rules.valuesWrapped)) return invalid(words[2]);
    prune(root, lo, hi);
    return "Pruned values outside of [" + std::to_string(lo) + ", " + std::to_string(hi) + "]\n";
  }
  static const char *const reports[] = {"p", "s", "h", "I", "P", "O"};
  for (const char *report : reports) {
    if (code != report) continue;
    // Checked before "p" is passed over, so "p 1" still gets a usage line from the model.
    if (count != 1) return usage(report, "");
    if (code == "p") return std::nullopt;
    if (code == "s") {
      int nodes = size(root);
      return "The BST contains " + std::to_string(nodes) + (nodes == 1 ? " node\n" : " nodes\n");
    }
    if (code == "h") {
      // Adding one turns edges into nodes: the empty tree goes from -1 to 0, a single node from 0
      // to 1.
      return "The height of the BST is " + std::to_string(height(root) + (rules.heightInNodes ? 1 : 0)) +
             "\n";
    }
    Order order = code == "I" ? Order::in : code == "P" ? Order::pre : Order::post;
    std::string out = code == "I"   ? "In-order traversal: "
                      : code == "P" ? "Pre-order traversal: "
                                    : "Post-order traversal: ";
    traverse(root, order, out);
    return out + "\n";
  }
  return "Unknown command '" + code + "'\n";
}

std::vector<int> ShellModel::values() const {
  std::vector<int> out;
  collect(root, false, out);
  return out;
}

std::vector<int> ShellModel::twoChildValues() const {
  std::vector<int> out;
  collect(root, true, out);
  return out;
}

std::vector<int> ShellModel::preOrderValues() const {
  std::string text;
  traverse(root, Order::pre, text);
  std::vector<int> out;
  // The text holds only ints written by to_string, so stoi cannot fail or overflow.
  for (const std::string &word : wordsOf(text)) out.push_back(std::stoi(word));
  return out;
}

std::string ShellModel::shapeLine() const {
  std::string out;
  shape(root, out);
  return out;
}

std::optional<int> ShellModel::rootValue() const {
  if (!root) return std::nullopt;
  return root->value;
}

// One model runs through the whole script, so each answer reflects the lines before it. Answers
// keep the index of their line, with nullopt for those left unanswered, including all after "q".
std::vector<std::optional<std::string>> modelAnswers(const std::vector<std::string> &lines, TreeRules rules) {
  ShellModel model(rules);
  std::vector<std::optional<std::string>> answers;
  for (const std::string &line : lines) answers.push_back(model.answer(line));
  return answers;
}
