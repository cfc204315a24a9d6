// SPDX-License-Identifier: MIT
// The history of lines typed at a terminal, kept across runs in a file of
// plain text, one entry a line. Each line accepted is appended to the file
// at once, in one write under a lock, so shells open at once on one file
// all keep their lines; the newest entries are held in memory for Up, Down
// and Ctrl-R.
#ifndef HISTORY_FILE_H
#define HISTORY_FILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Chooses the history file and loads it. A file that cannot be used gets
// one warning on standard error and is never written; one that can only be
// read is read, with that warning.
void startHistory();

// Keeps a line typed (without its newline, trailing blanks dropped) and
// appends it to the file, unless it has no words or repeats the newest entry.
void rememberLine(std::string_view line);

// The entries held, oldest first: those of the file at start (a run of
// equal ones, which shells quitting together leave, held once) and the
// lines of this run.
const std::vector<std::string> &historyEntries();

// ---- The file itself ------------------------------------------------------

constexpr size_t HISTORY_ENTRIES = 1000;  // the newest, held in memory and kept by a cut
constexpr size_t LONGEST_ENTRY = 4096;    // bytes; a longer line is not written, nor read back

// How a use of the file went, with an errno for kCannotRead, kCannotWrite
// and kReadOnly (a file read that cannot be written).
enum class HistoryStatus { kDone, kMissing, kNotRegular, kNotHistory, kCannotRead, kCannotWrite, kReadOnly };

// The history file: BST_TESTER_HISTORY when set (the empty string: none),
// else history under $XDG_STATE_HOME/bst-tester (when absolute) or under
// ~/.local/state/bst-tester, home being HOME or, when HOME is unset or
// empty, the password database's. No value: there is no home to use.
std::optional<std::string> chooseHistoryFile();

// Reads the newest HISTORY_ENTRIES entries of the file at path, oldest
// first: lines with a word and at most LONGEST_ENTRY bytes, from its last
// HISTORY_ENTRIES * (LONGEST_ENTRY + 1) bytes only. A file of more than
// twice HISTORY_ENTRIES lines, or longer than what is read, is cut back to
// those entries, byte for byte: a new file beside it renamed over it (over
// a symlink's target). kNotHistory for a NUL byte in what is read: no line
// typed holds one. kCannotWrite, with *entries read, when the cut failed;
// kReadOnly, with *entries read and no cut, for a file that can only be read.
HistoryStatus loadHistoryFile(const std::string &path, std::vector<std::string> *entries, int *error);

// Appends entry and a newline to the file at path, made (mode 600) when
// missing, in one write(2); a write cut short is taken back.
HistoryStatus appendHistoryEntry(const std::string &path, std::string_view entry, int *error);

#endif
