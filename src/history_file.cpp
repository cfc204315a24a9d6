// SPDX-License-Identifier: MIT
// The history file: chosen, read into libedit's history, and saved by
// merging this run's lines into what it holds then.
#include "history_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::string_view LIBEDIT_COOKIE = "_HiStOrY_V2_";  // the first line of libedit's history files
constexpr int MOST_SYMLINKS = 40;                            // followed in a row, as the kernel does

// ---- Reading -------------------------------------------------------------------

bool hasWords(std::string_view line) { return line.find_first_not_of(" \t") != std::string_view::npos; }

// The C-style escapes, and the bytes they stand for.
constexpr std::string_view C_ESCAPES = "nrtbavfsE";
constexpr std::string_view C_ESCAPED = "\n\r\t\b\a\v\f \033";

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// One line of libedit's format as the entry it holds. libedit writes each
// entry through strvis: blanks and backslashes as octal (\040, \134),
// control characters as \^A, bytes with the high bit set as \M-c or \M^A;
// a backslash before any other visible character stands for that character.
// Returns false for an escape cut short, and for one that stands for a
// newline or a NUL.
bool decodeLibeditLine(std::string_view line, std::string *entry) {
  entry->clear();
  size_t at = 0;
  auto next = [&](char *c) {
    if (at == line.size()) return false;
    *c = line[at++];
    return true;
  };
  char c = 0;
  while (next(&c)) {
    if (c != '\\') {
      entry->push_back(c);
      continue;
    }
    if (!next(&c)) return false;
    unsigned byte = 0;
    if (isOctal(c)) {
      byte = static_cast<unsigned>(c - '0');
      for (int digits = 1; digits < 3 && at < line.size() && isOctal(line[at]); digits++) {
        byte = byte * 8 + static_cast<unsigned>(line[at++] - '0');
      }
      byte &= 0xff;
    } else if (c == 'M' || c == '^') {
      unsigned meta = 0;
      if (c == 'M') {
        meta = 0x80;
        if (!next(&c) || (c != '-' && c != '^')) return false;
      }
      bool control = c == '^';
      if (!next(&c)) return false;
      byte = static_cast<unsigned char>(c);
      if (control) byte = c == '?' ? 0x7f : byte & 0x1f;
      byte |= meta;
    } else if (size_t letter = C_ESCAPES.find(c); letter != std::string_view::npos) {
      byte = static_cast<unsigned char>(C_ESCAPED[letter]);
    } else {
      if (c <= ' ' || c == '\177') return false;  // never left after a backslash
      byte = static_cast<unsigned char>(c);
    }
    if (byte == '\n' || byte == '\0') return false;
    entry->push_back(static_cast<char>(byte));
  }
  return true;
}

// Closes a file descriptor on every way out of a function.
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

// ---- The file while the shell runs ---------------------------------------------

struct History {
  std::string file;                  // where lines are saved, as chosen; empty once saving is off
  std::string newest;                // the newest entry, for leaving out immediate repeats
  std::vector<std::string> unsaved;  // this run's entries not yet in the file, oldest first
  bool saving = false;               // a save is under way
};

const libedit::Library *edit = nullptr;
History *history = nullptr;  // made when the editor starts, and kept for the save at exit

// The one warning of a run about its history; saving stops with it.
void warnAboutHistory(const char *problem, const char *cause) {
  fprintf(stderr, "warning: %s %s: %s; this run's lines will not be saved\n", problem, history->file.c_str(),
          cause);
  history->file.clear();
}

void warnAboutHistory(HistoryStatus status, int error) {
  switch (status) {
    case HistoryStatus::kNotRegular:
      return warnAboutHistory("cannot use", "not a regular file");
    case HistoryStatus::kNotHistory:
      return warnAboutHistory("cannot read", "not a history file");
    case HistoryStatus::kCannotWrite:
      return warnAboutHistory("cannot write", strerror(error));
    default:
      return warnAboutHistory("cannot read", strerror(error));
  }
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

void saveHistory() {
  if (history == nullptr || history->file.empty() || history->unsaved.empty()) return;
  history->saving = true;
  int error = 0;
  HistoryStatus status = saveHistoryFile(history->file, history->unsaved, HISTORY_ENTRIES, &error);
  history->saving = false;
  if (status != HistoryStatus::kDone) return warnAboutHistory(status, error);
  history->unsaved.clear();
}

// At exit, the lines kept since the last save: after the q of a script
// pasted in, say. A run that ends during a save has run out of memory in it
// (the out-of-memory handler exits): that save made no file yet, as nothing
// is allocated once it has, and is given up.
void saveHistoryAtExit() {
  if (history->saving) {
    history->saving = false;
    if (!history->file.empty()) warnAboutHistory("cannot write", strerror(ENOMEM));
    return;
  }
  saveHistory();
}

}  // namespace

// ---- The file itself -----------------------------------------------------------

bool parseHistory(std::string_view text, std::vector<std::string> *entries) {
  entries->clear();
  if (text.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  bool escaped = text.substr(0, text.find('\n')) == LIBEDIT_COOKIE;
  if (escaped) start = LIBEDIT_COOKIE.size() + 1;
  std::string decoded;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (escaped) {
      if (!decodeLibeditLine(line, &decoded)) return false;
      line = decoded;
    }
    if (hasWords(line)) entries->emplace_back(line);
  }
  return true;
}

HistoryStatus readHistoryFile(const std::string &path, std::vector<std::string> *entries, int *error) {
  entries->clear();
  *error = 0;
  OpenFile file = {open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};  // a FIFO must not block
  if (file.fd < 0) {
    *error = errno;
    return errno == ENOENT ? HistoryStatus::kMissing : HistoryStatus::kCannotRead;
  }
  struct stat info = {};
  if (fstat(file.fd, &info) != 0) {
    *error = errno;
    return HistoryStatus::kCannotRead;
  }
  if (!S_ISREG(info.st_mode)) return HistoryStatus::kNotRegular;
  try {
    std::string text;
    text.reserve(static_cast<size_t>(info.st_size));
    char chunk[1 << 14];
    for (;;) {
      ssize_t got = read(file.fd, chunk, sizeof chunk);
      if (got == 0) break;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *error = errno;
        return HistoryStatus::kCannotRead;
      }
      text.append(chunk, static_cast<size_t>(got));
    }
    return parseHistory(text, entries) ? HistoryStatus::kDone : HistoryStatus::kNotHistory;
  } catch (const std::bad_alloc &) {
    entries->clear();
    *error = ENOMEM;
    return HistoryStatus::kCannotRead;
  }
}

std::vector<std::string> mergeHistory(const std::vector<std::string> &onDisk,
                                      const std::vector<std::string> &fresh, size_t keep) {
  std::vector<std::string> merged;
  merged.reserve(onDisk.size() + fresh.size());
  for (const std::vector<std::string> *part : {&onDisk, &fresh}) {
    for (const std::string &entry : *part) {
      if (merged.empty() || entry != merged.back()) merged.push_back(entry);
    }
  }
  if (merged.size() > keep) merged.erase(merged.begin(), merged.end() - static_cast<ptrdiff_t>(keep));
  return merged;
}

int replaceHistoryFile(const std::string &file, const std::vector<std::string> &entries) {
  std::string text;
  for (const std::string &entry : entries) {
    text += entry;
    text += '\n';
  }
  std::string fresh = file + ".XXXXXX";
  // Nothing is allocated from here on: a run that ends because memory ran
  // out never ends with the new file left behind.
  int fd = mkstemp(fresh.data());  // mode 600
  if (fd < 0) return errno;
  int failure = 0;
  for (size_t written = 0; failure == 0 && written < text.size();) {
    ssize_t put = write(fd, text.data() + written, text.size() - written);
    if (put > 0) {
      written += static_cast<size_t>(put);
    } else if (put == 0 || errno != EINTR) {
      failure = put == 0 ? ENOSPC : errno;
    }
  }
  while (failure == 0 && fsync(fd) != 0) {
    if (errno != EINTR) failure = errno;
  }
  // An interrupted close has still closed the file, and its bytes are on
  // the disk already.
  if (close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure == 0 && rename(fresh.c_str(), file.c_str()) != 0) failure = errno;
  if (failure != 0) unlink(fresh.c_str());
  return failure;
}

int followSymlinks(const std::string &path, std::string *target) {
  std::string at = path;
  for (int links = 0; links <= MOST_SYMLINKS; links++) {
    struct stat info = {};
    bool missing = lstat(at.c_str(), &info) != 0;
    if (missing && errno != ENOENT) return errno;
    if (missing || !S_ISLNK(info.st_mode)) {
      *target = at;
      return 0;
    }
    std::string link(64, '\0');
    for (;;) {
      ssize_t length = readlink(at.c_str(), link.data(), link.size());
      if (length < 0) return errno;
      if (static_cast<size_t>(length) < link.size()) {
        link.resize(static_cast<size_t>(length));
        break;
      }
      link.resize(link.size() * 2);
    }
    size_t slash = at.rfind('/');
    at = link[0] == '/' || slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
  }
  return ELOOP;
}

HistoryStatus saveHistoryFile(const std::string &path, const std::vector<std::string> &fresh, size_t keep,
                              int *error) {
  *error = 0;
  try {
    std::string target;
    *error = followSymlinks(path, &target);
    if (*error != 0) return HistoryStatus::kCannotWrite;
    std::vector<std::string> onDisk;
    HistoryStatus status = readHistoryFile(target, &onDisk, error);
    if (status != HistoryStatus::kDone && status != HistoryStatus::kMissing) return status;
    *error = replaceHistoryFile(target, mergeHistory(onDisk, fresh, keep));
    return *error == 0 ? HistoryStatus::kDone : HistoryStatus::kCannotWrite;
  } catch (const std::bad_alloc &) {
    *error = ENOMEM;
    return HistoryStatus::kCannotWrite;
  }
}

// ---- libedit's side --------------------------------------------------------------

void startHistory(const libedit::Library *library) {
  edit = library;
  history = new History;
  edit->stifle_history(static_cast<int>(HISTORY_ENTRIES));
  bool isDefault = false;
  std::string file = chooseHistoryFile(&isDefault);
  if (file.empty()) return;
  history->file = file;
  atexit(saveHistoryAtExit);
  if (isDefault) {
    int failure = makeFoldersAbove(file);
    if (failure != 0) return warnAboutHistory("cannot create the folder of", strerror(failure));
  }
  // A file that did not load must survive the run untouched: it may be a
  // history in another format, or no history at all.
  std::vector<std::string> entries;
  int error = 0;
  HistoryStatus status = readHistoryFile(file, &entries, &error);
  if (status == HistoryStatus::kMissing) return;  // a new history
  if (status != HistoryStatus::kDone) return warnAboutHistory(status, error);
  size_t first = entries.size() > HISTORY_ENTRIES ? entries.size() - HISTORY_ENTRIES : 0;
  for (size_t i = first; i < entries.size(); i++) edit->add_history(entries[i].c_str());
  if (!entries.empty()) history->newest = entries.back();
}

void rememberLine(const char *line) {
  std::string entry = line;
  entry.erase(entry.find_last_not_of(" \t") + 1);
  if (entry.empty() || entry == history->newest) return;
  edit->add_history(entry.c_str());
  history->newest = entry;
  if (history->file.empty()) return;
  history->unsaved.push_back(entry);
  if (history->unsaved.size() >= 2 * HISTORY_ENTRIES) {  // only the newest can reach the file
    history->unsaved.erase(history->unsaved.begin(), history->unsaved.end() - HISTORY_ENTRIES);
  }
  // A script pasted in is saved once, when it has all been read, rather
  // than for each of its lines.
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) == 0) saveHistory();
}
