// SPDX-License-Identifier: MIT
// The terminal, its modes and its signals. At the prompt the editor reads
// every key itself, Ctrl-C and Ctrl-Z among them; while a command runs, keys
// typed wait unseen, byte for byte, and Ctrl-C and Ctrl-Z are signals again,
// which throw nothing typed away. Nothing here is used on a pipe, where
// SIGINT ends the program as it ends any filter.
#ifndef TERMINAL_H
#define TERMINAL_H

// Notes the modes of the terminal on fd, standard input, as the user's and
// puts it in the editor's, with pastes marked at each prompt where TERM
// names a terminal that marks them. The user's modes come back at exit and
// on SIGTERM, SIGHUP, SIGQUIT, SIGABRT (where these end the run) and SIGTSTP,
// on a fresh line, without waiting for output the terminal holds (Ctrl-S).
// Ctrl-C, SIGCONT and SIGWINCH only set flags, read by the editor, the pager
// and the output's stop check. When fd is no terminal, only the flags are
// set up. Called once, before anything changes the modes.
void useEditorModes(int fd);

// The modes at the prompt (atPrompt), or between prompts, while a command runs.
void usePromptModes(bool atPrompt);

// Gives the user's modes back and turns the marking of pastes off, as for a
// child that uses the terminal.
void giveTerminalBack();

// After such a child or a stop: the editor's modes of the moment again.
void takeTerminalBack();

// Waits at most timeout ms (-1: as long as it takes) for fd to be readable,
// as poll does: 1, 0 when the time ran out, or -1 with errno; EINTR when one
// of those signals came, also one that came just before the wait began.
int waitToRead(int fd, int timeout);

// -1 unless Ctrl-C was pressed since it was last taken; else how many bytes
// typed ahead were waiting on the terminal when it came, which were typed
// before it (0 when the system cannot tell).
long takeInterrupt();

// The stop check of a traversal or drawing written at a terminal, asked
// before each value or row: true once Ctrl-C was pressed, and then what the
// terminal has not shown yet is dropped, so that the output stops at once.
bool outputInterrupted();

// Whether the shell came back to the foreground (SIGCONT), or the window
// changed its size (SIGWINCH), since the last call.
bool takeResume();
bool takeResize();

#endif
