// SPDX-License-Identifier: MIT
// The line reader through its input seam: a scripted source stands in for
// read(2), so lines, their cuts, failures, the end of input and where the
// prompt goes are exact.
#include "line_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t SIZE = LONGEST_LINE + 1;  // a line read, and its NUL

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
int prompted = 0;  // calls that were handed the prompt to show

// After its script, the source answers end of input.
long scriptedSource(char *dst, size_t room, const char *prompt) {
  asked++;
  if (prompt != nullptr) prompted++;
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
  asked = prompted = 0;
  setInputSource(scriptedSource);
}

// The lines readLine hands out until it returns false, each with every byte
// it stored before its terminating NUL (NUL bytes within the line kept).
std::vector<std::string> readAllLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; i++) {
    char buf[SIZE + 1];
    memset(buf, '#', sizeof buf);
    if (!readLine(buf, PROMPT)) return lines;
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
    {"line_cut_off_by_a_failure_is_dropped", {bytes("s\nf 1"), fail(EBADF)}, {"s\n"}, EBADF},
    {"line_cut_off_after_two_reads_is_dropped", {bytes("+ 1"), bytes("2"), fail(ECONNRESET)}, {}, ECONNRESET},
    {"nothing_to_read_without_waiting_is_a_failure", {fail(EAGAIN)}, {}, EAGAIN},
    {"end_of_input_is_remembered", {bytes("s\n"), END, bytes("h\n")}, {"s\n"}, 0},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class line_input : public testing::TestWithParam<Case> {};

TEST_P(line_input, reads) {
  const Case &c = GetParam();
  startWith(c.reads);
  EXPECT_EQ(readAllLines(), c.lines);
  EXPECT_EQ(inputError(), c.error);
  int askedAtEnd = asked;
  char buf[SIZE + 1];
  EXPECT_FALSE(readLine(buf, PROMPT));
  EXPECT_EQ(asked, askedAtEnd) << "the source was asked again after input ended";
}

INSTANTIATE_TEST_SUITE_P(as_fgets, line_input, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case> &param) { return param.param.name; });

// What standard output got while body ran, through a temporary file.
template <typename Body>
std::string printed(Body body) {
  fflush(stdout);
  FILE *file = tmpfile();
  int saved = dup(STDOUT_FILENO);
  if (file == nullptr || saved < 0 || dup2(fileno(file), STDOUT_FILENO) < 0) {
    ADD_FAILURE() << "standard output cannot be caught";
    return "";
  }
  body();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text(static_cast<size_t>(ftell(file)), '\0');
  rewind(file);
  size_t got = fread(text.data(), 1, text.size(), file);
  fclose(file);
  return text.substr(0, got);
}

// The prompt of each line goes out once: with the answers when the line is
// already read, through the source when the line needs a read (the source
// shows it: the default flushes it first, the editor shows it as its own),
// and not again when a line needs more than one read.
TEST(line_input, the_prompt_goes_out_once_a_line_and_through_the_source_when_it_must_wait) {
  startWith({bytes("a\nb\n"), bytes("c"), bytes("d\n"), bytes(A1023)});
  char buf[SIZE + 1];
  std::string shown = printed([&] {
    ASSERT_TRUE(readLine(buf, "1> "));
    EXPECT_STREQ(buf, "a\n");
    EXPECT_EQ(prompted, 1) << "the first line waits for a read";
    ASSERT_TRUE(readLine(buf, "2> "));
    EXPECT_STREQ(buf, "b\n");
    EXPECT_EQ(prompted, 1) << "b and its newline were here";
    ASSERT_TRUE(readLine(buf, "3> "));  // two reads: "c", then "d\n"
    EXPECT_STREQ(buf, "cd\n");
    EXPECT_EQ(prompted, 2) << "one prompt for the line of two reads";
    ASSERT_TRUE(readLine(buf, "4> "));  // a full read
    EXPECT_EQ(strlen(buf), LONGEST_LINE);
    ASSERT_FALSE(readLine(buf, "5> "));  // the source tells of the end of input
    EXPECT_EQ(prompted, 4);
    ASSERT_FALSE(readLine(buf, "6> "));  // the end is remembered
  });
  EXPECT_EQ(prompted, 4);
  EXPECT_EQ(shown, "2> 6> ") << "the prompts printed by the reader itself";
  EXPECT_EQ(inputError(), 0);
}

// The default source: a prompt that cannot be written ends input, since
// nobody gets the answers, and nothing is read.
TEST(line_input, a_prompt_that_cannot_be_written_ends_input_unread) {
  resetLineInput();
  FILE *full = fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(fileno(full), STDOUT_FILENO), 0);
  char buf[SIZE + 1];
  bool read = readLine(buf, PROMPT);  // standard input is never read: the test would wait
  clearerr(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  fclose(full);
  EXPECT_FALSE(read);
  EXPECT_EQ(inputError(), 0);
  resetLineInput();
}

TEST(line_input, reset_forgets_the_end_and_the_failure) {
  startWith({fail(EIO)});
  char buf[SIZE + 1];
  EXPECT_FALSE(readLine(buf, PROMPT));
  EXPECT_EQ(inputError(), EIO);
  startWith({bytes("s\n")});
  EXPECT_EQ(inputError(), 0);
  ASSERT_TRUE(readLine(buf, PROMPT));
  EXPECT_STREQ(buf, "s\n");
}

TEST(line_input, words_are_split_at_blanks_and_tabs) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(wordsOf(""), Words{});
  EXPECT_EQ(wordsOf(" \t "), Words{});
  EXPECT_EQ(wordsOf("-"), Words{"-"});
  EXPECT_EQ(wordsOf("\t+  5\t3 "), (Words{"+", "5", "3"}));
  EXPECT_EQ(wordsOf("f\r 1"), (Words{"f\r", "1"}));
}

}  // namespace
