// SPDX-License-Identifier: MIT
// Writing files whole: all of a buffer to a descriptor, a file put in place
// at once, through a temporary beside it and a rename, so that its name
// never holds half a file, and a file written over as a careful tool does,
// leaving devices, FIFOs and links what they were.
#ifndef FILE_WRITE_H
#define FILE_WRITE_H

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Writes all of bytes to fd, going on after a signal and after a partial
// write. Returns 0, or the errno of the write that failed (ENOSPC for one
// that wrote nothing). Allocates nothing: safe in a signal handler.
int writeAll(int fd, std::string_view bytes);

// While one lives, SIGPIPE is held back, so that a reader going away fails
// a write (EPIPE) rather than ending the run; one raised meanwhile is taken
// back before it is let through. Allocates nothing.
class SigpipeHeld {
 public:
  SigpipeHeld();
  ~SigpipeHeld();
  SigpipeHeld(const SigpipeHeld &) = delete;
  SigpipeHeld &operator=(const SigpipeHeld &) = delete;

 private:
  sigset_t before;
  bool pendingBefore;
};

// The name at the end of a chain of symbolic links (of one that leads
// nowhere, the file it names); path itself when it is no link. Empty when a
// link cannot be read or the chain is too long.
std::string endOfLinks(const std::string &path);

// Puts a new file, with the permission bits mode, at path: a temporary file
// in path's folder, filled by fill through a stream, synced, then renamed
// over path. Whatever path named is replaced, a symbolic link included (not
// followed). Returns 0, or the errno of what failed (EIO for a stream that
// failed without one); nothing is left beside path then, and path is as it
// was.
int replaceFile(const std::string &path, mode_t mode, const std::function<void(FILE *)> &fill);

// Writes what fill puts on a stream to the file named path, whatever that
// names, without changing what it is:
//   - a new name, or a regular file with one link: put in place whole as
//     replaceFile does, with the old file's permission bits and owner (a new
//     file gets those that the umask gives); when its folder cannot take the
//     temporary but the file may be written, the file is written over;
//   - a symbolic link: followed, the link itself left as it is (one that
//     leads nowhere gets the file it names created);
//   - a device, a FIFO, a socket, or a file with more than one link: written
//     in place, never replaced; a FIFO that no process reads fails at once
//     with ENXIO, and one whose reader goes away fails with EPIPE;
//   - a folder: EISDIR; a file that this user may not write: EACCES.
// Returns 0, or the errno of what failed.
int writeOverFile(const std::string &path, const std::function<void(FILE *)> &fill);

#endif
