// The history file: chosen, loaded into libedit's history, saved.
#include "history_file.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int HISTORY_ENTRIES = 1000;                                  // kept in memory and in the file
constexpr size_t HISTORY_COOKIE_LENGTH = sizeof "_HiStOrY_V2_\n" - 1;  // how libedit's history files begin

const libedit::Library *edit = nullptr;
std::string *historyFile = nullptr;  // where lines are saved; empty once saving is off
std::string *newestEntry = nullptr;  // for leaving out immediate repeats
bool unsaved = false;                // lines kept since the file was last written

// The one warning of a run about its history; saving stops with it.
void warnAboutHistory(const char *problem, const std::string &file, const char *cause) {
  fprintf(stderr, "warning: %s %s: %s; this run's lines will not be saved\n", problem, file.c_str(), cause);
  historyFile->clear();
}

// BST_TESTER_HISTORY when set (the empty string: no file), else the user's
// state folder. *isDefault tells whether the file's folders may be created.
std::string chooseHistoryFile(bool *isDefault) {
  *isDefault = false;
  const char *chosen = getenv("BST_TESTER_HISTORY");
  if (chosen != nullptr) return chosen;
  *isDefault = true;
  const char *state = getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/bst-tester/history";
  const char *home = getenv("HOME");  // a relative XDG_STATE_HOME is to be ignored
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/bst-tester/history";
  return "";
}

// Creates the missing folders above file, as mkdir -p does. Returns 0 or the
// errno of the mkdir that failed.
int makeFoldersAbove(const std::string &file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    if (mkdir(file.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// The newest entry of the history, copied: libedit hands out one shared entry.
std::string newestHistoryEntry() {
  libedit::HistEntry *entry = edit->history_get(*edit->history_base + *edit->history_length - 1);
  return entry != nullptr && entry->line != nullptr ? entry->line : "";
}

// libedit neither reports a failed final write nor keeps the old file when
// the new one cannot be written in full: the history goes to a file of its
// own first, which replaces the old one only when it is complete.
void saveHistory() {
  if (historyFile == nullptr || historyFile->empty() || !unsaved) return;
  unsaved = false;
  std::string fresh = *historyFile + "." + std::to_string(getpid());
  errno = 0;  // libedit answers with errno, or EINVAL when errno stayed 0
  int failure = edit->write_history(fresh.c_str());
  struct stat info = {};
  if (failure == 0 && stat(fresh.c_str(), &info) != 0) failure = errno;
  // Each entry takes at least its own bytes and a newline.
  off_t least = static_cast<off_t>(HISTORY_COOKIE_LENGTH + static_cast<size_t>(edit->history_total_bytes()) +
                                   static_cast<size_t>(*edit->history_length));
  if (failure == 0 && info.st_size < least) failure = ENOSPC;
  if (failure == 0 && rename(fresh.c_str(), historyFile->c_str()) != 0) failure = errno;
  if (failure != 0) {
    unlink(fresh.c_str());
    warnAboutHistory("cannot write", *historyFile, strerror(failure));
  }
}

// At exit, the lines kept since the last save: after the q of a script
// pasted in, say.
void saveHistoryAtExit() { saveHistory(); }

}  // namespace

void startHistory(const libedit::Library *library) {
  edit = library;
  historyFile = new std::string;
  newestEntry = new std::string;
  edit->stifle_history(HISTORY_ENTRIES);
  bool isDefault = false;
  std::string file = chooseHistoryFile(&isDefault);
  if (file.empty()) return;
  *historyFile = file;
  atexit(saveHistoryAtExit);
  if (isDefault) {
    int failure = makeFoldersAbove(file);
    if (failure != 0) return warnAboutHistory("cannot create the folder of", file, strerror(failure));
  }
  struct stat info = {};
  if (stat(file.c_str(), &info) != 0) {
    if (errno != ENOENT) warnAboutHistory("cannot read", file, strerror(errno));
    return;  // a new history, or none
  }
  if (!S_ISREG(info.st_mode)) return warnAboutHistory("cannot use", file, "not a regular file");
  if (info.st_size == 0) return;
  // A file that did not load must survive the run untouched: it may be a
  // history in another format, or no history at all.
  errno = 0;  // as for write_history
  int failure = edit->read_history(file.c_str());
  if (failure != 0) {
    warnAboutHistory("cannot read", file, failure == EINVAL ? "not a history file" : strerror(failure));
    return;
  }
  *newestEntry = newestHistoryEntry();
}

void rememberLine(const char *line) {
  std::string entry = line;
  entry.erase(entry.find_last_not_of(" \t") + 1);
  if (entry.empty() || entry == *newestEntry) return;
  edit->add_history(entry.c_str());
  *newestEntry = entry;
  unsaved = true;
  // A script pasted in is saved once, when it has all been read, rather
  // than rewritten for each of its lines.
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) == 0) saveHistory();
}
