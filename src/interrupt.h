// SPDX-License-Identifier: MIT
// Ctrl-C, the return to the foreground and a change of the window's size, at
// a terminal: the signal handlers only set flags, which the editor, the pager
// and the output's stop check read. Nothing here is used on a pipe, where
// SIGINT ends the program as it ends any filter.
#ifndef INTERRUPT_H
#define INTERRUPT_H

#include <cstddef>

// Installs the handlers of SIGINT, SIGCONT and SIGWINCH. Calls that a signal
// interrupts resume (SA_RESTART): a write to a terminal whose output is held
// (Ctrl-S) goes on waiting, and nothing written is lost.
void catchSignals();

// A descriptor that becomes readable when one of those signals comes, also
// one that came just before a wait began: the editor waits on it beside the
// terminal. takeSignalWakes empties it.
int signalWakes();
void takeSignalWakes();

// Whether Ctrl-C was pressed since it was last forgotten. forgetInterrupt
// returns how many bytes typed ahead were waiting on the terminal when it
// came, which were typed before it; 0 when the system cannot tell.
bool interruptRequested();
size_t forgetInterrupt();

// The stop check of output at a terminal: true once Ctrl-C was pressed, and
// then what the terminal has not shown yet is dropped, so that the output
// stops at once. A traversal or drawing being written asks it before each
// value or row.
bool outputInterrupted();

// Whether the shell came back to the foreground (SIGCONT), or the window
// changed its size (SIGWINCH), since the last call.
bool takeResume();
bool takeResize();

#endif
