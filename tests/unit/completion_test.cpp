// SPDX-License-Identifier: MIT
// What Tab offers, as plain functions of the line and the tree: no terminal.
#include "completion.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "bst.h"
#include "tree_helpers.h"

// Comparing two Ranges applies this to their elements. It stands outside the unnamed namespace
// because the vector's comparison finds it by argument-dependent lookup, in the namespace of
// ValueRange.
static bool operator==(const ValueRange &a, const ValueRange &b) { return a.lo == b.lo && a.hi == b.hi; }

// gtest finds this by the same lookup and prints a failed comparison as bounds, such as [20, 29].
static void PrintTo(const ValueRange &range, std::ostream *out) {
  *out << "[" << range.lo << ", " << range.hi << "]";
}

namespace {

using bsttest::fromInsertions;
using bsttest::Tree;

using Ranges = std::vector<ValueRange>;

// Each further digit gives a range ten times as wide, cut at the int limits: -21474836 stands
// alone, one more digit gives -214748369 to -214748360, and two more would reach -2147483699 but
// stop at INT_MIN. For negative prefixes the longer number is the smaller, so lo comes from
// appending nines.
TEST(completion, ranges_of_ints_whose_text_begins_with_a_prefix) {
  struct {
    const char *prefix;
    Ranges ranges;
  } const cases[] = {
      {"", {{INT_MIN, INT_MAX}}},
      {"-", {{INT_MIN, -1}}},
      {"0", {{0, 0}}},
      {"2147483647", {{INT_MAX, INT_MAX}}},
      {"-2147483648", {{INT_MIN, INT_MIN}}},
      {"2",
       {{2, 2},
        {20, 29},
        {200, 299},
        {2000, 2999},
        {20000, 29999},
        {200000, 299999},
        {2000000, 2999999},
        {20000000, 29999999},
        {200000000, 299999999},
        {2000000000, INT_MAX}}},
      {"-21474836", {{-21474836, -21474836}, {-214748369, -214748360}, {INT_MIN, -2147483600}}},
      // No int is written so.
      {"05", {}},
      {"-0", {}},
      {"x", {}},
      {"4x", {}},
      {"+4", {}},
      {"2147483648", {}},
      {"12345678901", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(rangesBeginningWith(c.prefix), c.ranges) << "prefix " << c.prefix;
}

// Ranges run from fewer digits to more, so "-4" yields -47 before -470, while "-" is one single
// range and yields -470 first. The limit keeps the front of that sequence: "47" with limit 2 stops
// after 470.
TEST(completion, held_values_by_range_then_in_increasing_order) {
  Tree tree = fromInsertions({50, 4700, 47, -47, 479, 4, 470, 0, -470, 48, 2147483647});
  struct {
    const char *prefix;
    size_t limit;
    std::vector<int> values;
  } const cases[] = {
      {"47", 10, {47, 470, 479, 4700}},
      {"47", 2, {47, 470}},
      {"4", 10, {4, 47, 48, 470, 479, 4700}},
      {"-4", 10, {-47, -470}},
      {"-", 10, {-470, -47}},
      {"0", 10, {0}},
      {"", 3, {-470, -47, 0}},
      {"21", 10, {2147483647}},
      {"5", 10, {50}},
      {"6", 10, {}},
      {"x", 10, {}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(valuesBeginningWith(tree.root, c.prefix, c.limit), c.values)
        << "prefix " << c.prefix << ", limit " << c.limit;
  }
  EXPECT_TRUE(valuesBeginningWith(nullptr, "", 10).empty());
}

const char *const COMMAND_WORDS[] = {"+", "-", "f", "p", "s", "h", "r", "I", "P", "O", "?", "q"};
// The division gives the element count only while COMMAND_WORDS is an array; on a pointer it would
// not.
constexpr size_t COMMAND_COUNT = sizeof COMMAND_WORDS / sizeof COMMAND_WORDS[0];

TEST(completion, candidates_commands_first_then_held_values_after_delete_and_find) {
  using Words = std::vector<std::string>;
  const Words allCommands(COMMAND_WORDS, COMMAND_WORDS + COMMAND_COUNT);
  Tree tree = fromInsertions({5, 47, 470, 3});
  // Values are offered only when the text before the word is exactly "-" or "f" with blanks around
  // it: "- 47 " already has its argument, and "F" differs in case.
  struct {
    const char *before;
    const char *word;
    Words candidates;
  } const cases[] = {
      {"", "", allCommands},
      {" \t", "", allCommands},
      {"", "P", {"P"}},
      {"", "x", {}},
      {"- ", "4", {"47", "470"}},
      {"f ", "", {"3", "5", "47", "470"}},
      {"  f\t", "47", {"47", "470"}},
      {"f ", "9", {}},
      {"+ ", "4", {}},
      {"r ", "4", {}},
      {"p ", "", {}},
      {"- 47 ", "4", {}},
      {"-x ", "4", {}},
      {"F ", "4", {}},
  };
  for (const auto &c : cases) {
    // Starts true so that the check below proves the call itself clears it.
    bool tooMany = true;
    EXPECT_EQ(completionCandidates(c.before, c.word, COMMAND_WORDS, COMMAND_COUNT, tree.root, 10, &tooMany),
              c.candidates)
        << "before \"" << c.before << "\", word \"" << c.word << "\"";
    EXPECT_FALSE(tooMany);
  }
}

// Five held values begin with 1. Limit 4 must give an empty list, not the first four, unlike
// valuesBeginningWith, which cuts its list short.
TEST(completion, more_values_than_the_limit_offer_nothing) {
  Tree tree = fromInsertions({1, 10, 11, 12, 13});
  bool tooMany = false;
  EXPECT_EQ(completionCandidates("f ", "1", COMMAND_WORDS, COMMAND_COUNT, tree.root, 4, &tooMany),
            std::vector<std::string>{});
  EXPECT_TRUE(tooMany);
  // The flag is still true from the call before, so this one must reset it.
  EXPECT_EQ(completionCandidates("f ", "1", COMMAND_WORDS, COMMAND_COUNT, tree.root, 5, &tooMany),
            (std::vector<std::string>{"1", "10", "11", "12", "13"}));
  EXPECT_FALSE(tooMany) << "exactly the limit is listed";
}

}  // namespace
