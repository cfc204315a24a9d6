// What the shell asks of the system beyond C++20 and POSIX.1-2008. Each
// answer has a fallback that says "unknown", so the shell builds anywhere.
#ifndef PLATFORM_H
#define PLATFORM_H

// The width in columns of the terminal open on fd, or 0 when it is unknown:
// fd is no terminal, the terminal has no window size, or the system has no
// way to ask.
int terminalColumns(int fd);

// The height in rows of the terminal open on fd, or 0 when it is unknown, as
// for terminalColumns.
int terminalRows(int fd);

// The names under which the system's libedit may be opened, most likely
// first, ending with NULL.
const char *const *libeditLibraryNames();

#endif
