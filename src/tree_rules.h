// SPDX-License-Identifier: MIT
// Small models of the shell's answers, under this program's rules and under
// the wrong rules a tree often follows: the check names the rule a
// difference follows when the other side's answers agree with its model.
// The models answer every command but "p" and "?", whose answers they leave
// to the real program.
#ifndef TREE_RULES_H
#define TREE_RULES_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TreeRules {
  bool predecessorDelete = false;  // a node with two children gives its place to its in-order predecessor
  bool heightInNodes = false;      // the height counts nodes: 0 for the empty tree, 1 for one node
  bool duplicatesStored = false;   // a value held already is stored again, right of the one held
  bool valuesWrapped = false;      // a number beyond int is taken modulo 2^32 instead of refused
};

struct KnownRule {
  const char *name;  // as the report says it: "a two-children delete by the in-order predecessor"
  TreeRules rules;
};

// The wrong rules the check knows, one departure from this program's each.
const std::vector<KnownRule> &knownRules();

// The shell's answers to one line at a time under some rules.
class ShellModel {
 public:
  explicit ShellModel(TreeRules rules = {});
  ~ShellModel();
  ShellModel(const ShellModel &) = delete;
  ShellModel &operator=(const ShellModel &) = delete;

  // The answer to line (without its newline), or nothing for "p" and "?".
  // After "q" every line is answered with nothing, as no prompt comes.
  std::optional<std::string> answer(const std::string &line);
  bool quit() const { return quitted; }

  // What the script generator aims at: the values held, those of nodes
  // with two children, and the root's (when the tree is not empty).
  std::vector<int> values() const;
  std::vector<int> twoChildValues() const;
  std::optional<int> rootValue() const;
  std::vector<int> preOrderValues() const;  // values() is the in-order
  std::string shapeLine() const;            // as a shell's --shapes writes it, without "\n"

  struct Node;

 private:
  TreeRules rules;
  std::unique_ptr<Node> root;
  bool quitted = false;
};

// Answers of a whole script under rules, one for each line.
std::vector<std::optional<std::string>> modelAnswers(const std::vector<std::string> &lines, TreeRules rules);

#endif
