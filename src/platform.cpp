// The window size comes from the TIOCGWINSZ request, which Linux, the BSDs
// and macOS share but POSIX.1-2008 leaves out; libedit's file is named
// differently on each kind of system.
#include "platform.h"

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

int terminalColumns(int fd) { return windowSize(fd).columns; }

int terminalRows(int fd) { return windowSize(fd).rows; }

const char *const *libeditLibraryNames() {
  static const char *const names[] = {
#if defined(__APPLE__)
    "libedit.3.dylib",
    "libedit.dylib",
#endif
    "libedit.so.2",  // Debian, Fedora, Arch and most other Linux systems
    "libedit.so.0",  // NetBSD, OpenBSD
    "libedit.so.8",  // FreeBSD
    "libedit.so",    // wherever only the development link is there
    nullptr,
  };
  return names;
}
