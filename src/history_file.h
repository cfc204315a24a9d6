// The history of lines typed at a terminal, kept across runs in a file.
// libedit holds it in memory for Up and Down; this module chooses the file,
// loads it and saves it.
#ifndef HISTORY_FILE_H
#define HISTORY_FILE_H

#include "libedit.h"

// Chooses the history file (BST_TESTER_HISTORY, else the user's state
// folder), loads its entries into edit's history and arranges a save at
// exit. A file that cannot be used gets one warning on standard error, and
// the run goes on without saving.
void startHistory(const libedit::Library *edit);

// Keeps a line typed (without its newline) in the history, unless it has no
// words or repeats the newest entry, and saves the file when no more input
// waits.
void rememberLine(const char *line);

#endif
