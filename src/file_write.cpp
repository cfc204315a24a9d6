// SPDX-License-Identifier: MIT
// Writing files whole (file_write.h).
#include "file_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put == 0 ? ENOSPC : errno;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return 0;
}

int replaceFile(const std::string &path, mode_t mode, const std::function<void(FILE *)> &fill) {
  size_t slash = path.rfind('/');
  std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                          ".bst-tester.XXXXXX";  // a name of its own: path's may be as long as a name gets
  int fd = mkstemp(temporary.data());
  if (fd < 0) return errno;
  FILE *out = fdopen(fd, "w");
  if (out == nullptr) {
    int failure = errno;
    close(fd);
    unlink(temporary.c_str());
    return failure;
  }
  errno = 0;
  fill(out);
  int failure = 0;
  if (fflush(out) != 0 || ferror(out)) failure = errno != 0 ? errno : EIO;
  // mkstemp makes the file for its owner alone; one whose mode cannot be
  // set is still written.
  if (failure == 0) static_cast<void>(fchmod(fd, mode & 07777));
  if (failure == 0 && fsync(fd) != 0) failure = errno;
  if (fclose(out) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure == 0 && rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) unlink(temporary.c_str());
  return failure;
}
