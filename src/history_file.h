// SPDX-License-Identifier: MIT
// The history of lines typed at a terminal, kept across runs in a file of
// plain text, one entry a line. libedit holds it in memory for Up and Down;
// this module chooses the file, reads it, and saves this run's lines into it
// after those that other shells saved meanwhile.
#ifndef HISTORY_FILE_H
#define HISTORY_FILE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// ---- The file itself, without libedit ------------------------------------

constexpr size_t HISTORY_ENTRIES = 1000;  // the newest kept, in memory and in the file

// How reading or saving a history file went; with the errno of the failure
// for kCannotRead and kCannotWrite (ENOMEM when memory ran out).
enum class HistoryStatus { kDone, kMissing, kNotRegular, kNotHistory, kCannotRead, kCannotWrite };

// Parses the text of a history file into its entries, oldest first: plain
// text, one entry a line, or libedit's format (a first line "_HiStOrY_V2_",
// then one entry a line with strvis escapes). Lines without a word are
// skipped. Returns false, entries undefined, when the text cannot be a
// history: a NUL byte, an escape cut short, or an entry decoded to hold a
// newline or a NUL, none of which a line typed can hold.
bool parseHistory(std::string_view text, std::vector<std::string> *entries);

// Reads the history file named path (symlinks followed). kMissing when there
// is none; nothing else is a file to save over.
HistoryStatus readHistoryFile(const std::string &path, std::vector<std::string> *entries, int *error);

// The entries of onDisk, then those of fresh, less any entry that repeats
// the one just before it, and of them the newest keep.
std::vector<std::string> mergeHistory(const std::vector<std::string> &onDisk,
                                      const std::vector<std::string> &fresh, size_t keep);

// Writes entries, one a line, to a new file (mode 600) in the folder of
// file, and renames it over file. Returns 0, or the errno of the step that
// failed: then file is as it was, and the new file is gone. Throws
// std::bad_alloc only before the new file is made.
int replaceHistoryFile(const std::string &file, const std::vector<std::string> &entries);

// The file that path names once its symlinks are followed: path itself
// when it is none, the target of the last link when that is missing.
// Returns 0 or an errno.
int followSymlinks(const std::string &path, std::string *target);

// Saves fresh, this run's entries not yet saved, into the history file
// named path: re-reads it, adds fresh after what it holds, keeps the newest
// keep, and replaces the file it names (a symlink keeps pointing at it).
// Any failure, running out of memory included, leaves the file as it was.
HistoryStatus saveHistoryFile(const std::string &path, const std::vector<std::string> &fresh, size_t keep,
                              int *error);

#endif
