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

// A terminal of the shell's own that nobody types on (the slave side of a
// new pseudo-terminal, whose master side stays open), or -1 where the system
// cannot make one. Its size follows copyWindowSize.
int openPrivateTerminal();

// Gives the terminal on to the size of the one on from, where the system
// has window sizes.
void copyWindowSize(int from, int to);

// The size of the blocks to write a stream of output to fd in. A pipe
// takes 16 KiB blocks, a quarter of its usual capacity, so that its reader
// takes one block while the next is made and the writer seldom waits; a
// regular file takes 1 MiB blocks, as fewer and larger writes cost less; and
// anything else, or an fd that cannot be examined, 64 KiB. The fd itself is
// left as it is: a pipe keeps the size its maker gave it.
size_t outputBlockSize(int fd);

// A path that runs this very program: /proc/self/exe where the system has
// one (it names the running binary even when its file has been replaced),
// else argv0 when it holds a slash, else argv0 looked up in PATH. Empty
// when none is found.
std::string ownExecutable(const char *argv0);

#endif
