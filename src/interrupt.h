// Ctrl-C and the return to the foreground, at a terminal: the signal
// handlers only set flags, which the editor, the pager and the tree's stop
// check read. Nothing here is used on a pipe, where SIGINT ends the program
// as it ends any filter.
#ifndef INTERRUPT_H
#define INTERRUPT_H

// Installs the handlers of SIGINT and SIGCONT. With endingReads, a signal
// ends a read(2) that waits for a key (EINTR); otherwise interrupted calls
// resume (SA_RESTART), so that output being written is not lost.
void catchSignals(bool endingReads);

// True when Ctrl-C was pressed since the last forgetInterrupt: a drawing or
// traversal being written stops at its next row or value.
bool interruptRequested();
void forgetInterrupt();

// True when the shell came back to the foreground (SIGCONT) since the last
// forgetResume.
bool resumeNoted();
void forgetResume();

#endif
