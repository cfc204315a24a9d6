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

// The sizes are measured in bench/README.md ("Output blocks"). A pipe's size
// is set with F_SETPIPE_SZ, which Linux has and POSIX.1-2008 leaves out;
// without it a pipe keeps its size, taken to be the usual 64 KiB.
#include <fcntl.h>
#include <sys/stat.h>

size_t prepareOutput(int fd) {
  constexpr size_t kUsualPipeSize = 64 << 10;
  constexpr size_t kFileBlock = 1 << 20;
  constexpr size_t kOtherBlock = 64 << 10;
  struct stat info;
  if (fstat(fd, &info) != 0) return kOtherBlock;
  if (S_ISREG(info.st_mode)) return kFileBlock;
  if (!S_ISFIFO(info.st_mode)) return kOtherBlock;
  size_t capacity = kUsualPipeSize;
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
  constexpr size_t kPipeSize = 256 << 10;
  int now = fcntl(fd, F_GETPIPE_SZ);
  if (now > 0 && static_cast<size_t>(now) < kPipeSize) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeSize));
  now = fcntl(fd, F_GETPIPE_SZ);  // what the system granted; over a user's limit, the old size
  if (now > 0) capacity = static_cast<size_t>(now);
#endif
  return capacity / 4 < 4096 ? 4096 : capacity / 4;
}
