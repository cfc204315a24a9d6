// The window size comes from the TIOCGWINSZ request, which Linux, the BSDs
// and macOS share but POSIX.1-2008 leaves out.
#include "platform.h"

#if __has_include(<sys/ioctl.h>)
#include <sys/ioctl.h>
#endif

int terminalColumns(int fd) {
#ifdef TIOCGWINSZ
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0) return size.ws_col;  // 0 when the terminal has no size
#else
  static_cast<void>(fd);
#endif
  return 0;
}
