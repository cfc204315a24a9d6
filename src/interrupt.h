// SPDX-License-Identifier: MIT
// Ctrl-C, the return to the foreground and a change of the window's size, at
// a terminal: the signal handlers only set flags, which the editor, the pager
// and the tree's stop check read. Nothing here is used on a pipe, where
// SIGINT ends the program as it ends any filter.
#ifndef INTERRUPT_H
#define INTERRUPT_H

// Installs the handlers of SIGINT, SIGCONT and SIGWINCH. Calls that a signal
// interrupts resume (SA_RESTART): a write to a terminal whose output is held
// (Ctrl-S) goes on waiting, and nothing written is lost. Only calls that never
// resume, such as poll(2), end with EINTR, which is how the editor notices a
// signal while it waits for a key.
void catchSignals();

// True when Ctrl-C was pressed since the last forgetInterrupt: a drawing or
// traversal being written stops at its next row or value.
bool interruptRequested();
void forgetInterrupt();

// True when the shell came back to the foreground (SIGCONT) since the last
// forgetResume.
bool resumeNoted();
void forgetResume();

// True when the window changed its size (SIGWINCH) since the last
// forgetResize.
bool resizeNoted();
void forgetResize();

#endif
