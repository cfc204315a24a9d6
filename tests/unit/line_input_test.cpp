// SPDX-License-Identifier: MIT
// The line reader through its input seam: a scripted source stands in for
// read(2), so lines, their cuts, failures and the end of input are exact.
#include "line_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t SIZE = 1024;  // what the shell hands to one read

// One answer of the scripted source: bytes (handed out as room allows),
// the end of input, or a failure with an errno.
struct Read {
  enum Kind { kBytes, kEnd, kFail } kind;
  std::string bytes;
  int error;
};

Read bytes(std::string text) { return {Read::kBytes, std::move(text), 0}; }
const Read END = {Read::kEnd, "", 0};
Read fail(int error) { return {Read::kFail, "", error}; }

std::vector<Read> script;
size_t next = 0;   // the answer being given
size_t given = 0;  // how much of its bytes have gone out
int asked = 0;     // calls of the source

// After its script, the source answers end of input.
long scriptedSource(char *dst, size_t room) {
  asked++;
  if (next == script.size()) return 0;
  const Read &answer = script[next];
  if (answer.kind != Read::kBytes) {
    next++;
    if (answer.kind == Read::kEnd) return 0;
    errno = answer.error;
    return -1;
  }
  size_t piece = std::min(room, answer.bytes.size() - given);
  memcpy(dst, answer.bytes.data() + given, piece);
  given += piece;
  if (given == answer.bytes.size()) {
    next++;
    given = 0;
  }
  return static_cast<long>(piece);
}

void startWith(std::vector<Read> reads) {
  resetLineInput();
  script = std::move(reads);
  next = given = 0;
  asked = 0;
  setInputSource(scriptedSource);
}

// The lines readLine hands out until it returns false, each with every byte
// it stored before its terminating NUL (NUL bytes within the line kept).
std::vector<std::string> readAllLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; i++) {
    char buf[SIZE + 1];
    memset(buf, '#', sizeof buf);
    if (!readLine(buf, SIZE)) return lines;
    size_t length = SIZE;  // the terminating NUL is the last NUL before the untouched '#' bytes
    while (length > 0 && buf[length] != '\0') length--;
    lines.emplace_back(buf, length);
  }
  ADD_FAILURE() << "readLine never returned false";
  return lines;
}

struct Case {
  const char *name;
  std::vector<Read> reads;
  std::vector<std::string> lines;
  int error;  // what inputError() gives at the end
};

std::string repeat(size_t n, char c) { return std::string(n, c); }

const std::string A1022 = repeat(1022, 'a');
const std::string A1023 = repeat(1023, 'a');

const Case CASES[] = {
    {"line_of_1022_characters_and_newline_is_one_line", {bytes(A1022 + "\n")}, {A1022 + "\n"}, 0},
    {"line_of_1023_characters_leaves_its_newline_for_the_next_read", {bytes(A1023 + "\n")}, {A1023, "\n"}, 0},
    {"line_of_1024_characters_is_cut_after_1023", {bytes(A1023 + "b\n")}, {A1023, "b\n"}, 0},
    {"nul_bytes_are_copied_like_any_other",
     {bytes(std::string("ab\0cd\n\0\n", 8))},
     {std::string("ab\0cd\n", 6), std::string("\0\n", 2)},
     0},
    {"last_line_without_newline_is_handed_out_as_it_is", {bytes("s\nq")}, {"s\n", "q"}, 0},
    {"line_split_across_reads_is_joined", {bytes("+ 1"), bytes("2\np"), bytes("\n")}, {"+ 12\n", "p\n"}, 0},
    {"empty_input_gives_no_line", {}, {}, 0},
    {"interrupted_read_is_asked_again", {bytes("s\n"), fail(EINTR), bytes("h\n")}, {"s\n", "h\n"}, 0},
    {"failed_read_ends_input_and_is_reported", {bytes("s\n"), fail(EIO), bytes("h\n")}, {"s\n"}, EIO},
    {"bytes_before_a_failure_are_handed_out_first", {bytes("s\nf 1"), fail(EBADF)}, {"s\n", "f 1"}, EBADF},
    {"nothing_to_read_without_waiting_is_a_failure", {fail(EAGAIN)}, {}, EAGAIN},
    {"end_of_input_is_remembered", {bytes("s\n"), END, bytes("h\n")}, {"s\n"}, 0},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class line_input : public testing::TestWithParam<Case> {};

TEST_P(line_input, hands_out_the_lines_fgets_would) {
  const Case &c = GetParam();
  startWith(c.reads);
  EXPECT_EQ(readAllLines(), c.lines);
  EXPECT_EQ(inputError(), c.error);
  int askedAtEnd = asked;
  char buf[SIZE + 1];
  EXPECT_FALSE(readLine(buf, SIZE));
  EXPECT_TRUE(lineIsBuffered(SIZE));
  EXPECT_EQ(asked, askedAtEnd) << "the source was asked again after input ended";
}

INSTANTIATE_TEST_SUITE_P(cases, line_input, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case> &param) { return param.param.name; });

TEST(line_input, buffered_line_is_one_that_needs_no_read) {
  startWith({bytes("a\nb\n"), bytes("cd"), bytes(A1023)});
  char buf[SIZE + 1];
  EXPECT_FALSE(lineIsBuffered(SIZE)) << "nothing read yet";
  ASSERT_TRUE(readLine(buf, SIZE));
  EXPECT_STREQ(buf, "a\n");
  EXPECT_TRUE(lineIsBuffered(SIZE)) << "b and its newline are here";
  ASSERT_TRUE(readLine(buf, SIZE));
  EXPECT_FALSE(lineIsBuffered(SIZE)) << "nothing is left";
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(readLine(buf, SIZE));  // "cd" and then 1021 of the a's: a full read
  EXPECT_EQ(strlen(buf), SIZE - 1);
  EXPECT_FALSE(lineIsBuffered(SIZE)) << "two a's, no newline, input not ended";
  EXPECT_TRUE(lineIsBuffered(3)) << "two a's fill a read of size 3";
  ASSERT_TRUE(readLine(buf, SIZE));
  EXPECT_STREQ(buf, "aa");
  EXPECT_TRUE(lineIsBuffered(SIZE)) << "input has ended";
  EXPECT_EQ(inputError(), 0);
}

TEST(line_input, reset_forgets_the_end_and_the_failure) {
  startWith({fail(EIO)});
  char buf[SIZE + 1];
  EXPECT_FALSE(readLine(buf, SIZE));
  EXPECT_EQ(inputError(), EIO);
  startWith({bytes("s\n")});
  EXPECT_EQ(inputError(), 0);
  EXPECT_FALSE(lineIsBuffered(SIZE));
  ASSERT_TRUE(readLine(buf, SIZE));
  EXPECT_STREQ(buf, "s\n");
}

}  // namespace
