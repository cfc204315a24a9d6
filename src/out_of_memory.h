// SPDX-License-Identifier: MIT
// Running out of memory ends the run, the same way wherever it happens: a
// node or layout record that malloc cannot give, and any C++ allocation (the
// shell makes this its new-handler).
#ifndef OUT_OF_MEMORY_H
#define OUT_OF_MEMORY_H

// Flushes standard output, so that the answers already given come before
// the message even when both streams go to one file, writes "error: out of
// memory" once on standard error and exits with status 1. Memory that runs
// out again while the process exits ends it at once, with the same status
// and nothing more written.
[[noreturn]] void outOfMemory();

#endif
