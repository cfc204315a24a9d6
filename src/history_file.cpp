// SPDX-License-Identifier: MIT
// The history file: chosen, read, appended to and cut back, each under an fcntl lock.
#include "history_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_write.h"

namespace {

constexpr size_t READ_AT_MOST = HISTORY_ENTRIES * (LONGEST_ENTRY + 1);  // the newest entries fit in it

// The history file opened and locked; closing it drops the lock.
struct LockedFile {
  int fd = -1;
  bool readOnly = false;  // it could be opened for reading only
  struct stat info = {};
  ~LockedFile() {
    if (fd >= 0) close(fd);
  }
};

// Opens path and waits for its lock: to append, made when missing, or to
// read, for reading only where it cannot be written. A file another shell
// renamed over it meanwhile (a cut) is opened again: the lock held must be the file's.
HistoryStatus openLocked(const std::string &path, bool append, LockedFile *file, int *error) {
  int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO or device must not block
  HistoryStatus failed = append ? HistoryStatus::kCannotWrite : HistoryStatus::kCannotRead;
  for (;;) {
    file->fd = open(path.c_str(), flags | (append ? O_CREAT : 0), 0600);
    file->readOnly = false;
    if (file->fd < 0 && !append && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      file->readOnly = file->fd >= 0;
    }
    *error = errno;
    if (file->fd < 0 && errno == EISDIR) return HistoryStatus::kNotRegular;
    if (file->fd < 0) return errno == ENOENT && !append ? HistoryStatus::kMissing : failed;
    if (fstat(file->fd, &file->info) != 0) {
      *error = errno;
      return failed;
    }
    if (!S_ISREG(file->info.st_mode)) return HistoryStatus::kNotRegular;
    struct flock lock = {};
    lock.l_type = file->readOnly ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    int locked = 0;
    while ((locked = fcntl(file->fd, F_SETLKW, &lock)) != 0 && errno == EINTR) {
    }
    struct stat now = {};  // what path names once the lock is held: no longer this file after a cut
    if (locked != 0 || (stat(path.c_str(), &now) != 0 && errno != ENOENT)) {
      *error = errno;
      return failed;
    }
    if (now.st_dev == file->info.st_dev && now.st_ino == file->info.st_ino) {
      file->info = now;  // its size once no other shell writes
      return HistoryStatus::kDone;
    }
    close(file->fd);
  }
}

// ---- The history of a run ----------------------------------------------------

std::string *historyFile = nullptr;  // empty once nothing is to be written
std::vector<std::string> *held = nullptr;

// The one warning of a run about its history; writing stops with it.
void warnAboutHistory(const char *problem, const char *cause) {
  fprintf(stderr, "warning: cannot %s %s: %s; this run's lines will not be saved\n", problem,
          historyFile->c_str(), cause);
  historyFile->clear();
}

void warnAboutHistory(HistoryStatus status, int error) {
  using enum HistoryStatus;
  if (status == kNotRegular) return warnAboutHistory("use", "not a regular file");
  if (status == kNotHistory) return warnAboutHistory("read", "not a history file");
  warnAboutHistory(status == kCannotWrite || status == kReadOnly ? "write" : "read", strerror(error));
}

}  // namespace

std::optional<std::string> chooseHistoryFile() {
  if (const char *chosen = getenv("BST_TESTER_HISTORY")) return chosen;
  const char *state = getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/bst-tester/history";
  const char *home = getenv("HOME");  // a relative XDG_STATE_HOME is to be ignored
  if (home == nullptr || home[0] == '\0') {
    const struct passwd *user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  return std::string(home) + "/.local/state/bst-tester/history";
}

HistoryStatus loadHistoryFile(const std::string &path, std::vector<std::string> *entries, int *error) {
  entries->clear();
  LockedFile file;
  HistoryStatus status = openLocked(path, false, &file, error);
  if (status != HistoryStatus::kDone) return status;
  // From the byte before the part read: a newline there says its first
  // line is whole.
  size_t size = static_cast<size_t>(file.info.st_size),
         from = size > READ_AT_MOST ? size - READ_AT_MOST - 1 : 0;
  std::string tail(size - from, '\0');
  for (size_t got = 0; got < tail.size();) {
    ssize_t part = pread(file.fd, tail.data() + got, tail.size() - got, static_cast<off_t>(from + got));
    if (part < 0 && errno == EINTR) continue;
    *error = part < 0 ? errno : EIO;  // a file cut short meanwhile, by hand
    if (part <= 0) return HistoryStatus::kCannotRead;
    got += static_cast<size_t>(part);
  }
  if (tail.find('\0') != std::string::npos) return HistoryStatus::kNotHistory;
  std::string_view text = tail;
  if (from > 0) {
    size_t cut = text.find('\n');
    text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
  }
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  size_t lines = 0;  // from the newest back, counted until a cut is known to be due
  while (!text.empty() && (entries->size() < HISTORY_ENTRIES || lines <= 2 * HISTORY_ENTRIES)) {
    std::string_view line = text.substr(text.rfind('\n') + 1);  // npos + 1: 0, the first line
    text.remove_suffix(std::min(text.size(), line.size() + 1));
    lines++;
    bool entry = line.find_first_not_of(" \t") != std::string_view::npos && line.size() <= LONGEST_ENTRY;
    if (entry && entries->size() < HISTORY_ENTRIES) entries->emplace_back(line);
  }
  std::reverse(entries->begin(), entries->end());
  if (file.readOnly) {
    *error = EACCES;
    return HistoryStatus::kReadOnly;
  }
  if (from == 0 && lines <= 2 * HISTORY_ENTRIES) return HistoryStatus::kDone;
  // The cut: nothing is allocated once the new file exists, so memory running
  // out leaves no stray file; on a failure the file is as it was.
  std::string target = endOfLinks(path);
  *error = target.empty() ? ELOOP : replaceFile(target, file.info.st_mode, [entries](FILE *out) {
    for (const std::string &entry : *entries) {
      fwrite(entry.data(), 1, entry.size(), out);
      putc('\n', out);
    }
  });
  return *error == 0 ? HistoryStatus::kDone : HistoryStatus::kCannotWrite;
}

HistoryStatus appendHistoryEntry(const std::string &path, std::string_view entry, int *error) {
  LockedFile file;
  HistoryStatus status = openLocked(path, true, &file, error);
  if (status != HistoryStatus::kDone) return status;
  char last = '\n';  // a last line without its newline, left by an editor, is ended first
  bool ended = file.info.st_size == 0 || pread(file.fd, &last, 1, file.info.st_size - 1) != 1 || last == '\n';
  std::string line = ended ? "" : "\n";
  line.append(entry).push_back('\n');
  ssize_t put = 0;
  while ((put = write(file.fd, line.data(), line.size())) < 0 && errno == EINTR) {
  }
  if (put == static_cast<ssize_t>(line.size())) return HistoryStatus::kDone;
  *error = put < 0 ? errno : ENOSPC;
  if (put > 0 && ftruncate(file.fd, file.info.st_size) != 0) *error = errno;
  return HistoryStatus::kCannotWrite;
}

void startHistory() {
  held = new std::vector<std::string>;
  std::optional<std::string> file = chooseHistoryFile();
  historyFile = new std::string(file.value_or("a history file"));  // without a home, what the warning names
  if (!file) return warnAboutHistory("choose", "no home in HOME or the password database");
  if (historyFile->empty()) return;
  if (getenv("BST_TESTER_HISTORY") == nullptr) {
    const std::string &path = *historyFile;  // its missing folders made, as mkdir -p makes them
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
        return warnAboutHistory("create the folder of", strerror(errno));
    }
  }
  std::vector<std::string> entries;
  int error = 0;
  HistoryStatus status = loadHistoryFile(*historyFile, &entries, &error);
  for (const std::string &entry : entries) {
    if (held->empty() || held->back() != entry) held->push_back(entry);
  }
  if (status != HistoryStatus::kDone && status != HistoryStatus::kMissing) warnAboutHistory(status, error);
}

void rememberLine(std::string_view entry) {
  entry.remove_suffix(entry.size() - std::min(entry.size(), entry.find_last_not_of(" \t") + 1));
  if (entry.empty() || (!held->empty() && entry == held->back())) return;
  if (held->size() == HISTORY_ENTRIES) held->erase(held->begin());  // no more are held than the file keeps
  held->emplace_back(entry);
  if (historyFile->empty() || entry.size() > LONGEST_ENTRY) return;
  int error = 0;
  HistoryStatus status = appendHistoryEntry(*historyFile, entry, &error);
  if (status != HistoryStatus::kDone) warnAboutHistory(status, error);
}

const std::vector<std::string> &historyEntries() { return *held; }
