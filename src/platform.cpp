// SPDX-License-Identifier: MIT
// What the shell asks of the system beyond C++20 and POSIX.1-2008: the
// window size and its changes (the TIOCGWINSZ request and the SIGWINCH
// signal, which Linux, the BSDs and macOS share), the width of a character
// (an XSI function), the bytes waiting on a terminal (the FIONREAD request,
// which they share too), the output block that suits what standard output
// is, and a path that runs the program again (Linux's /proc/self/exe).
#include "platform.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>
#include <cwctype>

#if __has_include(<sys/ioctl.h>)
#include <sys/ioctl.h>
#endif

namespace {

struct WindowSize {
  int rows = 0;  // 0 when the terminal has no size
  int columns = 0;
};

WindowSize windowSize(int fd) {
  WindowSize found;
#ifdef TIOCGWINSZ
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0) found = {size.ws_row, size.ws_col};
#else
  static_cast<void>(fd);
#endif
  return found;
}

}  // namespace

int characterWidth(wchar_t c) {
#if defined(_GNU_SOURCE) || (defined(_XOPEN_SOURCE) && _XOPEN_SOURCE >= 600)
  return wcwidth(c);
#else
  return iswprint(static_cast<wint_t>(c)) ? 1 : -1;
#endif
}

int inputBytesWaiting(int fd) {
#ifdef FIONREAD
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : -1;
#else
  static_cast<void>(fd);
  return -1;
#endif
}

int terminalColumns(int fd) { return windowSize(fd).columns; }

int terminalRows(int fd) { return windowSize(fd).rows; }

int windowChangeSignal() {
#ifdef SIGWINCH  // POSIX.1-2008 leaves it out; every system with line editing has it
  return SIGWINCH;
#else
  return 0;
#endif
}

// The sizes are measured in bench/README.md ("Output blocks").
size_t outputBlockSize(int fd) {
  constexpr size_t PIPE_BLOCK = 64 << 10;  // the usual pipe's whole capacity
  constexpr size_t FILE_BLOCK = 1 << 20;
  constexpr size_t OTHER_BLOCK = 64 << 10;
  struct stat info;
  if (fstat(fd, &info) != 0) return OTHER_BLOCK;
  if (S_ISREG(info.st_mode)) return FILE_BLOCK;
  if (S_ISFIFO(info.st_mode)) return PIPE_BLOCK;
  return OTHER_BLOCK;
}

size_t drawingWriteSize(int fd) {
  constexpr size_t PIPE_DRAWING_WRITE = 16 << 10;  // a quarter of the usual 64 KiB pipe
  struct stat info;
  if (fstat(fd, &info) != 0) return 0;
  return S_ISFIFO(info.st_mode) ? PIPE_DRAWING_WRITE : 0;
}

std::string ownExecutable() {
  const char *self = "/proc/self/exe";  // Linux; elsewhere the caller's fallback
  return access(self, X_OK) == 0 ? self : "";
}
