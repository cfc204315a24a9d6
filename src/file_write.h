// SPDX-License-Identifier: MIT
// Writing files whole: all of a buffer to a descriptor, and a file put in
// place at once, through a temporary beside it and a rename, so that its
// name never holds half a file.
#ifndef FILE_WRITE_H
#define FILE_WRITE_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Writes all of bytes to fd, going on after a signal and after a partial
// write. Returns 0, or the errno of the write that failed (ENOSPC for one
// that wrote nothing). Allocates nothing: safe in a signal handler.
int writeAll(int fd, std::string_view bytes);

// Puts a new file, with the permission bits mode, at path: a temporary file
// in path's folder, filled by fill through a stream, synced, then renamed
// over path. Whatever path named is replaced, a symbolic link included (not
// followed). Returns 0, or the errno of what failed (EIO for a stream that
// failed without one); nothing is left beside path then, and path is as it
// was.
int replaceFile(const std::string &path, mode_t mode, const std::function<void(FILE *)> &fill);

#endif
