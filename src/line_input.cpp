// SPDX-License-Identifier: MIT
// Standard input, read in large blocks and handed out in the same pieces
// that fgets would give, each behind the prompt.
#include "line_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t BLOCK = 1 << 16;  // one read(2) of a script piped in

char block[BLOCK];
size_t start = 0;  // the first byte not yet handed out
size_t end = 0;    // one past the last byte read
bool ended = false;
int failure = 0;  // the errno of the read that ended input, 0 for its end

// Whether someone may be waiting for the prompt before sending more: not
// when standard input is a file, all there before it is read, and the answers
// go to a file or a pipe; they are then written in whole blocks. A terminal,
// or a device, gets each prompt at once. Asked at the first read.
enum class PromptWait { Unknown, Awaited, NotAwaited };
PromptWait promptWait = PromptWait::Unknown;

bool promptAwaited() {
  if (promptWait == PromptWait::Unknown) {
    struct stat in, out;
    bool fileIn = fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode);
    bool blockOut = fstat(STDOUT_FILENO, &out) == 0 && (S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode));
    promptWait = fileIn && blockOut ? PromptWait::NotAwaited : PromptWait::Awaited;
  }
  return promptWait == PromptWait::Awaited;
}

long readStandardInput(char *dst, size_t room, const char *prompt) {
  if (prompt != nullptr) fputs(prompt, stdout);
  if (promptAwaited() && fflush(stdout) == EOF) return 0;
  return static_cast<long>(read(STDIN_FILENO, dst, room));
}

InputSource source = readStandardInput;

// Where the line that starts at `start` ends within the block, if it does:
// after its newline, or after the most bytes one read may take.
const char *lineEnd() {
  size_t available = end - start;
  size_t limit = available < LONGEST_LINE ? available : LONGEST_LINE;
  const char *newline = static_cast<const char *>(memchr(block + start, '\n', limit));
  if (newline != nullptr) return newline + 1;
  if (available >= LONGEST_LINE) return block + start + LONGEST_LINE;
  return nullptr;
}

// Moves what is left to the front of the block and reads more behind it,
// handing the source the prompt while it is not shown yet. Returns false
// once input has ended or a read has failed.
bool refill(const char **unshownPrompt) {
  if (ended) return false;
  memmove(block, block + start, end - start);
  end -= start;
  start = 0;
  long got = 0;
  do {
    errno = 0;
    got = source(block + end, BLOCK - end, *unshownPrompt);
    *unshownPrompt = nullptr;
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    ended = true;
    if (got < 0) failure = errno != 0 ? errno : EIO;
    return false;
  }
  end += static_cast<size_t>(got);
  return true;
}

}  // namespace

bool readLine(char *buf, const char *prompt) {
  const char *stop = lineEnd();
  const char *unshownPrompt = prompt;
  if (stop != nullptr || ended) {  // no read: the prompt goes out with the answers
    fputs(prompt, stdout);
    unshownPrompt = nullptr;
  }
  while (stop == nullptr && refill(&unshownPrompt)) stop = lineEnd();
  if (stop == nullptr && failure != 0)
    return false;                           // a line cut off by a failed read is dropped, as fgets does
  if (stop == nullptr) stop = block + end;  // the input's last line, without a newline
  size_t length = static_cast<size_t>(stop - (block + start));
  if (length == 0) return false;
  memcpy(buf, block + start, length);
  buf[length] = '\0';
  start += length;
  return true;
}

std::vector<std::string> wordsOf(std::string_view line) {
  std::vector<std::string> words;
  for (size_t at = line.find_first_not_of(SEPARATORS); at != std::string_view::npos;
       at = line.find_first_not_of(SEPARATORS, at)) {
    size_t wordEnd = std::min(line.find_first_of(SEPARATORS, at), line.size());
    words.emplace_back(line.substr(at, wordEnd - at));
    at = wordEnd;
  }
  return words;
}

int inputError() { return failure; }

void setInputSource(InputSource newSource) { source = newSource; }

void resetLineInput() {
  start = 0;
  end = 0;
  ended = false;
  failure = 0;
  promptWait = PromptWait::Unknown;
  source = readStandardInput;
}
