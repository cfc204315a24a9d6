// SPDX-License-Identifier: MIT
// What the shell asks of the system beyond C++20 and POSIX.1-2008. Each
// answer has a fallback that says "unknown", so the shell builds anywhere.
#ifndef PLATFORM_H
#define PLATFORM_H

#include <cstddef>
#include <string>

// The width in columns of the terminal open on fd, or 0 when it is unknown:
// fd is no terminal, the terminal has no window size, or the system has no
// way to ask.
int terminalColumns(int fd);

// The height in rows of the terminal open on fd, or 0 when it is unknown, as
// for terminalColumns.
int terminalRows(int fd);

// The signal that tells of a change of the window's size (SIGWINCH), or 0
// where the system has none.
int windowChangeSignal();

// The columns a terminal gives the character c (wcwidth, an XSI function):
// 0 for a combining mark, 2 for a wide character, -1 for one it cannot
// print. Where the system lacks it: 1 for every printable character.
int characterWidth(wchar_t c);

// How many bytes are waiting to be read on the terminal open on fd, or -1
// where the system cannot tell (FIONREAD). Safe in a signal handler.
int inputBytesWaiting(int fd);

// The size of the blocks to write a stream of output to fd in: the one
// place that decides them. A pipe takes 64 KiB blocks, its usual capacity,
// so that a reader woken for a block finds a whole one; a regular file takes
// 1 MiB blocks, as fewer and larger writes cost less; and anything else, or
// an fd that cannot be examined, 64 KiB. The fd itself is left as it is: a
// pipe keeps the size its maker gave it.
size_t outputBlockSize(int fd);

// The size of the writes in which a drawing, made far faster than a reader
// takes it, goes to fd, each written at once; 0 to leave them to the
// output's blocks. A pipe takes 16 KiB writes: a write as large as the pipe
// fills it, and a writer and its reader on two processors then wait for each
// other at every block. Anything else 0. Decided here, beside the blocks.
size_t drawingWriteSize(int fd);

// A path that runs this very program whatever it was started as:
// /proc/self/exe where the system has one (it names the running binary even
// when its file has been replaced); empty elsewhere, where the caller falls
// back on the name it was started under.
std::string ownExecutable();

#endif
