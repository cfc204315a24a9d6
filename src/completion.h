// SPDX-License-Identifier: MIT
// What Tab completes at a terminal, as plain functions of the line and the
// tree: command words, and held values after "-" and "f", which name one.
#ifndef COMPLETION_H
#define COMPLETION_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct node;

// A closed range of values; long long, so that every int range fits.
struct ValueRange {
  long long lo;
  long long hi;
};

// The ranges of int values whose decimal text begins with prefix, smallest
// magnitudes first: for "47", 47, 470 to 479, 4700 to 4799, and so on. None
// when no int's text begins so ("x", "05", "-0", eleven digits).
std::vector<ValueRange> rangesBeginningWith(std::string_view prefix);

// The values of tree whose decimal text begins with prefix, at most limit of
// them: by range of rangesBeginningWith, each in increasing order.
std::vector<int> valuesBeginningWith(const struct node *tree, std::string_view prefix, size_t limit);

// The candidates for the word being completed, `word`, when `before` is the
// line up to its start: the command words that begin with it when it is the
// first word; after "-" or "f" alone, the held values that begin with it, at
// most limit of them; nothing anywhere else. *tooMany is set when more than
// limit values would fit, and then nothing is offered.
std::vector<std::string> completionCandidates(std::string_view before, std::string_view word,
                                              const char *const *commandWords, size_t commandCount,
                                              const struct node *tree, size_t limit, bool *tooMany);

#endif
