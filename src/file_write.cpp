// SPDX-License-Identifier: MIT
// Writing files whole (file_write.h).
#include "file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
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

namespace {

// Where a temporary for path goes: its folder, under a name of its own
// (path's may be as long as a name gets).
std::string temporaryBeside(const std::string &path) {
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".bst-tester.XXXXXX";
}

// Fills the stream on fd and closes both, syncing a regular file; returns
// 0 or the errno of what failed. SIGPIPE is held back meanwhile, so that a
// FIFO's reader going away fails the write (EPIPE) rather than ending the
// run.
int fillAndClose(int fd, bool sync, const std::function<void(FILE *)> &fill) {
  SigpipeHeld held;
  FILE *out = fdopen(fd, "w");
  if (out == nullptr) {
    close(fd);
    return ENOMEM;  // all that fdopen can lack for a descriptor open for writing
  }
  errno = 0;
  fill(out);
  int failure = 0;
  if (fflush(out) != 0 || ferror(out)) failure = errno != 0 ? errno : EIO;
  if (failure == 0 && sync && fsync(fd) != 0) failure = errno;
  if (fclose(out) != 0 && failure == 0 && errno != EINTR) failure = errno;
  return failure;
}

// The mode a file created by open(path, O_CREAT, 0666) gets.
mode_t createdFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int writeInPlace(const std::string &path, bool regular, const std::function<void(FILE *)> &fill) {
  // Not blocking in open: a FIFO without a reader fails at once (ENXIO).
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | (regular ? O_TRUNC : 0));
  if (fd < 0) return errno;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // writes then wait for a slow reader
  return fillAndClose(fd, regular, fill);
}

// A regular file of one link, put in place whole with its old mode and owner.
int replaceRegular(const std::string &path, const struct stat &old, const std::function<void(FILE *)> &fill) {
  if (access(path.c_str(), W_OK) != 0) return errno;
  std::string temporary = temporaryBeside(path);
  int fd = mkstemp(temporary.data());
  if (fd < 0 && errno == EACCES) return writeInPlace(path, true, fill);  // a folder closed to us
  if (fd < 0) return errno;
  // The file keeps its owner and group; where this user cannot give them
  // (another user's file that they may write), it is written over instead.
  if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) {
    close(fd);
    unlink(temporary.c_str());
    return writeInPlace(path, true, fill);
  }
  static_cast<void>(fchmod(fd, old.st_mode & 07777));  // after fchown, which may clear set-id bits
  int failure = fillAndClose(fd, true, fill);
  if (failure == 0 && rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) unlink(temporary.c_str());
  return failure;
}

}  // namespace

SigpipeHeld::SigpipeHeld() {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeOnly, &before);
  sigset_t pending;
  sigpending(&pending);
  pendingBefore = sigismember(&pending, SIGPIPE) == 1;
}

SigpipeHeld::~SigpipeHeld() {
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGPIPE) == 1 && !pendingBefore) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    int taken = 0;
    sigwait(&pipeOnly, &taken);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

std::string endOfLinks(const std::string &path) {
  std::string current = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat status;
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    char target[PATH_MAX];
    ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
    if (length < 0) return std::string();
    std::string next(target, static_cast<size_t>(length));
    size_t slash = current.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    current = next;
  }
  return std::string();
}

int replaceFile(const std::string &path, mode_t mode, const std::function<void(FILE *)> &fill) {
  std::string temporary = temporaryBeside(path);
  int fd = mkstemp(temporary.data());
  if (fd < 0) return errno;
  // mkstemp makes the file for its owner alone; one whose mode cannot be
  // set is still written.
  static_cast<void>(fchmod(fd, mode & 07777));
  int failure = fillAndClose(fd, true, fill);
  if (failure == 0 && rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) unlink(temporary.c_str());
  return failure;
}

int writeOverFile(const std::string &path, const std::function<void(FILE *)> &fill) {
  if (path.empty()) return ENOENT;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return errno;
    std::string name = endOfLinks(path);  // a new file, or the one a dangling link names
    if (name.empty()) return ELOOP;
    return replaceFile(name, createdFileMode(), fill);
  }
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode) || status.st_nlink > 1)
    return writeInPlace(path, S_ISREG(status.st_mode), fill);
  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The regular file the links lead to, put in place under its own name;
    // written over when that name cannot be told for sure.
    std::string target = endOfLinks(path);
    struct stat reached;
    if (target.empty() || lstat(target.c_str(), &reached) != 0 || reached.st_dev != status.st_dev ||
        reached.st_ino != status.st_ino)
      return writeInPlace(path, true, fill);
    return replaceRegular(target, status, fill);
  }
  return replaceRegular(path, status, fill);
}
