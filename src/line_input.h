// SPDX-License-Identifier: MIT
// Standard input, handed out one line at a time from the shell's own buffer.
// Knowing what is buffered tells the shell whether the next read may wait, so
// it flushes its output exactly when a program at the other end of a pipe
// could be waiting for it.
#ifndef LINE_INPUT_H
#define LINE_INPUT_H

#include <cstddef>

// The prompt shown before every line is read: written by the shell, or by
// the line editor at a terminal.
inline constexpr char PROMPT[] = "> ";

// Reads one line the way fgets(buf, size, stdin) does: the bytes up to and
// including the next newline, at most size - 1 of them, then a NUL (a NUL
// byte inside the line is copied like any other). Returns false, with buf
// unchanged, when input ended or a read failed before any byte; either is
// remembered, so every later call returns false at once. Bytes read before
// a failure are handed out first, as at end of input.
bool readLine(char *buf, size_t size);

// True when the next readLine(buf, size) needs no read from the system:
// a whole line, or size - 1 bytes, or the end of input is already here.
bool lineIsBuffered(size_t size);

// Why input ended: 0 while it has not, or when it reached its end; otherwise
// the errno of the read that failed.
int inputError();

// Where more input comes from. It stores up to room bytes at dst and returns
// their number, 0 at end of input, or -1 with errno set when the read failed.
// -1 with errno EINTR (a signal came before any byte) is no failure: the
// source is asked again. The default reads standard input with read(2).
typedef long (*InputSource)(char *dst, size_t room);
void setInputSource(InputSource source);

// Forgets everything buffered, the end of input and any failure, and goes
// back to the default source. The fuzz target (tests/fuzz/fuzz_shell.cpp)
// calls it before each run of main in one process.
void resetLineInput();

#endif
