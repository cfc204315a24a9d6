// SPDX-License-Identifier: MIT
// Standard input, handed out one line at a time behind the shell's prompt:
// the one way the shell reads a line, whether it comes from a pipe, a file or
// the line editor at a terminal.
#ifndef LINE_INPUT_H
#define LINE_INPUT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The prompt shown before every line is read.
inline constexpr char PROMPT[] = "> ";

// The most bytes one read takes: a longer line comes in pieces of this size.
inline constexpr size_t LONGEST_LINE = 1023;

// What separates the words of a line: blanks and tabs, and the newline that
// ends it. Every other byte belongs to a word.
inline constexpr char SEPARATORS[] = " \t\n";

// One bit per byte value, made from SEPARATORS when the program is compiled,
// so that telling a separator costs one look-up whichever byte it is: the
// tokenizer asks for every byte of every line.
struct SeparatorTable {
  bool is[256] = {};
  constexpr SeparatorTable() {
    for (char separator : SEPARATORS) {
      if (separator != '\0') is[static_cast<unsigned char>(separator)] = true;
    }
  }
};
inline constexpr SeparatorTable SEPARATOR_TABLE;

constexpr bool isSeparator(char c) { return SEPARATOR_TABLE.is[static_cast<unsigned char>(c)]; }

// The words of line, split at SEPARATORS as the shell splits a line.
std::vector<std::string> wordsOf(std::string_view line);

// Shows prompt and reads one line the way fgets(buf, LONGEST_LINE + 1, stdin)
// does: the bytes up to and including the next newline, at most LONGEST_LINE
// of them, then a NUL (a NUL byte inside the line is copied like any other);
// buf holds LONGEST_LINE + 1 bytes. Standard output is flushed only when the
// read may have to wait for someone who sees it, so that a program at the
// other end of a pipe always sees the prompt, a script already waiting costs
// no write per line, and a script in a file none per block read.
// Returns false, with buf unchanged, when input ended before any byte, when a
// read failed before the line's end, or when the prompt could not be written
// (nobody gets the answers); any of these is remembered, so every later call
// returns false at once. Whole lines read before a failure are handed out
// first; the bytes of a line that a failure cut off are dropped, since they
// are not what was sent. A last line without a newline at the end of input is
// handed out as it is.
bool readLine(char *buf, const char *prompt);

// Why input ended: 0 while it has not, or when it reached its end; otherwise
// the errno of the read that failed.
int inputError();

// Where more input comes from. It stores up to room bytes at dst and returns
// their number, 0 at end of input, or -1 with errno set when the read failed.
// When prompt is not NULL, the source shows it first: the line asked for
// starts there. -1 with errno EINTR (a signal came before any byte) is no
// failure: the source is asked again, without the prompt. The default prints
// the prompt on standard output, flushes it (as readLine says) and reads
// standard input with read(2); a flush that fails is the end of input.
typedef long (*InputSource)(char *dst, size_t room, const char *prompt);
void setInputSource(InputSource source);

// Forgets everything buffered, the end of input and any failure, and goes
// back to the default source. The fuzz target (tests/fuzz/fuzz_shell.cpp)
// calls it before each run of main in one process.
void resetLineInput();

#endif
