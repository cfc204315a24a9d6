// SPDX-License-Identifier: MIT
// Tab completion's candidates, computed from the line and the tree alone.
#include "completion.h"

#include <algorithm>
#include <climits>

#include "bst.h"
#include "line_input.h"

namespace {

// Appends the values of tree within range to found in increasing order,
// until found holds limit values. Only the subtrees that can hold values of
// the range are visited.
void collectValues(const struct node *tree, ValueRange range, size_t limit, std::vector<int> &found) {
  std::vector<const struct node *> path;
  const struct node *current = tree;
  while (found.size() < limit && (current != nullptr || !path.empty())) {
    while (current != nullptr) {  // down to range.lo: below it, so is a node's whole left subtree
      if (current->value >= range.lo) path.push_back(current);
      current = current->value < range.lo   ? current->right
                : current->value > range.lo ? current->left
                                            : nullptr;
    }
    if (path.empty()) break;
    const struct node *next = path.back();
    path.pop_back();
    if (next->value > range.hi) break;  // so is everything after it
    found.push_back(next->value);
    current = next->right;
  }
}

}  // namespace

std::vector<ValueRange> rangesBeginningWith(std::string_view prefix) {
  bool negative = !prefix.empty() && prefix[0] == '-';
  std::string_view digits = prefix.substr(negative ? 1 : 0);
  if (digits.empty()) return {ValueRange{INT_MIN, negative ? -1 : INT_MAX}};
  if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
  if (digits[0] == '0' && (negative || digits.size() > 1)) return {};  // no text but 0 has a leading zero
  if (digits[0] == '0') return {ValueRange{0, 0}};
  long long lead = 0;
  for (char digit : digits) lead = lead * 10 + (digit - '0');
  const long long most = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  std::vector<ValueRange> ranges;
  for (long long scale = 1; lead * scale <= most; scale *= 10) {
    long long lo = lead * scale;
    long long hi = std::min((lead + 1) * scale - 1, most);
    ranges.push_back(negative ? ValueRange{-hi, -lo} : ValueRange{lo, hi});
  }
  return ranges;
}

std::vector<int> valuesBeginningWith(const struct node *tree, std::string_view prefix, size_t limit) {
  std::vector<int> found;
  // The ranges share found, so limit bounds their total; they are disjoint, so no value comes
  // twice.
  for (ValueRange range : rangesBeginningWith(prefix)) collectValues(tree, range, limit, found);
  return found;
}

std::vector<std::string> completionCandidates(std::string_view before, std::string_view word,
                                              const char *const *commandWords, size_t commandCount,
                                              const struct node *tree, size_t limit, bool *tooMany) {
  *tooMany = false;
  std::vector<std::string> candidates;
  std::vector<std::string> words = wordsOf(before);
  if (words.empty()) {
    for (size_t i = 0; i < commandCount; i++)
      if (std::string_view(commandWords[i]).starts_with(word)) candidates.emplace_back(commandWords[i]);
  } else if (words.size() == 1 && (words[0] == "-" || words[0] == "f")) {
    std::vector<int> values = valuesBeginningWith(tree, word, limit + 1);
    *tooMany = values.size() > limit;
    for (int value : values) candidates.push_back(std::to_string(value));
  }
  return *tooMany ? std::vector<std::string>() : candidates;
}
