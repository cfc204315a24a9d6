// SPDX-License-Identifier: MIT
// What the shell asks of the system beyond C++20 and POSIX.1-2008: the
// window size and its changes (the TIOCGWINSZ request and the SIGWINCH
// signal, which Linux, the BSDs and macOS share), a pseudo-terminal of the
// shell's own (an XSI function), the output block that suits what
// standard output is, and a path that runs the program again (Linux's
// /proc/self/exe).
#include "platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "child_process.h"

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

int openPrivateTerminal() {
#if defined(_GNU_SOURCE) || (defined(_XOPEN_SOURCE) && _XOPEN_SOURCE >= 600)
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  const char *name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  int slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) {
    close(master);
    return -1;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return slave;  // the master stays open for the run: a terminal without it is hung up
#else
  return -1;
#endif
}

void copyWindowSize(int from, int to) {
#if defined(TIOCGWINSZ) && defined(TIOCSWINSZ)
  struct winsize size = {};
  if (ioctl(from, TIOCGWINSZ, &size) == 0) ioctl(to, TIOCSWINSZ, &size);
#else
  static_cast<void>(from);
  static_cast<void>(to);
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
  constexpr size_t PIPE_BLOCK = 16 << 10;  // a quarter of the usual 64 KiB pipe
  constexpr size_t FILE_BLOCK = 1 << 20;
  constexpr size_t OTHER_BLOCK = 64 << 10;
  struct stat info;
  if (fstat(fd, &info) != 0) return OTHER_BLOCK;
  if (S_ISREG(info.st_mode)) return FILE_BLOCK;
  if (S_ISFIFO(info.st_mode)) return PIPE_BLOCK;
  return OTHER_BLOCK;
}

std::string ownExecutable(const char *argv0) {
  const char *self = "/proc/self/exe";  // Linux; elsewhere the fallback
  if (access(self, X_OK) == 0) return self;
  return findExecutable(argv0 != nullptr ? argv0 : "");
}
