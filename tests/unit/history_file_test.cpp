// SPDX-License-Identifier: MIT
// The history file: which file, the newest entries read
// from its end only, the cut at start, appends from many processes at once,
// and files that are no history left alone.
#include "history_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

// A folder of the test's own, removed after it.
class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "bst-history-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder = name;
    path = (folder / "history").string();
  }
  void TearDown() override { fs::remove_all(folder); }

  void write(const std::string &text, const std::string &file = "") const {
    std::ofstream(file.empty() ? path : file, std::ios::binary) << text;
  }
  std::string read(const std::string &file = "") const {
    std::ostringstream text;
    text << std::ifstream(file.empty() ? path : file, std::ios::binary).rdbuf();
    return text.str();
  }
  HistoryStatus load(Entries *entries, const std::string &file = "") const {
    int error = 0;
    return loadHistoryFile(file.empty() ? path : file, entries, &error);
  }
  HistoryStatus append(const std::string &entry, const std::string &file = "") const {
    int error = 0;
    return appendHistoryEntry(file.empty() ? path : file, entry, &error);
  }
  std::vector<std::string> filesInFolder() const {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder;
  std::string path;
};

// The lines "<prefix>first" to "<prefix>last", each with its newline.
std::string numberedLines(const std::string &prefix, int first, int last) {
  std::string text;
  for (int i = first; i <= last; i++) text += prefix + std::to_string(i) + "\n";
  return text;
}

Entries numberedEntries(const std::string &prefix, int first, int last) {
  Entries entries;
  for (int i = first; i <= last; i++) entries.push_back(prefix + std::to_string(i));
  return entries;
}

// "w3 ": what writer 3 of many puts before each of its numbers.
std::string writerPrefix(size_t writer) {
  std::string prefix = "w";
  prefix += std::to_string(writer);
  prefix += ' ';
  return prefix;
}

std::string joinedLines(const Entries &entries) {
  std::string text;
  for (const std::string &entry : entries) text += entry + "\n";
  return text;
}

// ---- Which file ------------------------------------------------------------

TEST(history_file, chosen_from_the_environment_or_the_password_database) {
  struct Case {
    const char *history, *state, *home;  // nullptr: unset
    std::optional<std::string> file;
  };
  std::string passwordHome = getenv("HOME") != nullptr ? getenv("HOME") : "";  // restored after
  const Case cases[] = {
      {"/h/file", "/state", "/home/a", "/h/file"},
      {"", "/state", "/home/a", ""},  // turned off
      {nullptr, "/state", "/home/a", "/state/bst-tester/history"},
      {nullptr, "state", "/home/a", "/home/a/.local/state/bst-tester/history"},  // a relative one is ignored
      {nullptr, "", "/home/a", "/home/a/.local/state/bst-tester/history"},
      {nullptr, "/state", nullptr, "/state/bst-tester/history"},
  };
  auto put = [](const char *name, const char *value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  for (const Case &c : cases) {
    put("BST_TESTER_HISTORY", c.history);
    put("XDG_STATE_HOME", c.state);
    put("HOME", c.home);
    EXPECT_EQ(chooseHistoryFile(), c.file) << (c.history ? c.history : "-") << " "
                                           << (c.state ? c.state : "-") << " " << (c.home ? c.home : "-");
  }
  // Without HOME, the password database's home.
  unsetenv("XDG_STATE_HOME");
  for (const char *home : {static_cast<const char *>(nullptr), ""}) {
    put("HOME", home);
    const struct passwd *user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(chooseHistoryFile(), std::string(user->pw_dir) + "/.local/state/bst-tester/history");
  }
  setenv("HOME", passwordHome.c_str(), 1);
}

// ---- Reading -----------------------------------------------------------------

TEST_F(HistoryFile, newest_entries_are_read_as_bytes_and_the_file_left_as_it_is) {
  struct Case {
    std::string text;
    Entries entries;
  };
  const std::string longest(LONGEST_ENTRY, 'x');
  const Case cases[] = {
      {"", {}},
      {"+ 1\ns\n", {"+ 1", "s"}},
      {"+ 1\ns", {"+ 1", "s"}},        // the last line without its newline
      {"\n  \n+ 1\n\t\n\n", {"+ 1"}},  // lines without a word are no entries
      {"  s  \n+ 5\xc3\xa9\x37\n\xff\xfe\x80\n", {"  s  ", "+ 5\xc3\xa9\x37", "\xff\xfe\x80"}},  // any byte
      {"x\ry\x1b[A\n_HiStOrY_V2_\nf\\040\\\\\n", {"x\ry\x1b[A", "_HiStOrY_V2_", "f\\040\\\\"}},
      {"a\n" + longest + "\n" + longest + "y\nb\n", {"a", longest, "b"}},  // an over-long entry is skipped
      {numberedLines("f ", 1, 2000), numberedEntries("f ", 1001, 2000)},   // the newest; no cut yet
  };
  for (const Case &c : cases) {
    write(c.text);
    Entries entries;
    EXPECT_EQ(load(&entries), HistoryStatus::kDone) << c.text.substr(0, 40);
    EXPECT_EQ(entries, c.entries) << c.text.substr(0, 40);
    EXPECT_EQ(read(), c.text) << c.text.substr(0, 40);
  }
  Entries entries = {"stale"};
  EXPECT_EQ(load(&entries, (folder / "missing").string()), HistoryStatus::kMissing);
  EXPECT_EQ(entries, Entries{});
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"history"});
}

TEST_F(HistoryFile, a_long_history_is_cut_back_to_its_newest_entries_at_start) {
  // More than twice the entries kept, or more than is read: the newest kept,
  // byte for byte, in a file of the old one's mode.
  const std::string longest(LONGEST_ENTRY + 1, 'x');
  const std::string olderPart = numberedLines("+ \xff", 1, 1001);
  struct Case {
    std::string text;
    Entries kept;
  };
  const Case cases[] = {
      {numberedLines("f ", 1, 2001), numberedEntries("f ", 1002, 2001)},
      {olderPart + "  \n" + longest + "\n" + numberedLines("- ", 1, 999) + "\n\n",
       [&] {
         Entries kept = {
             "+ \xff"
             "1001"};
         for (const std::string &entry : numberedEntries("- ", 1, 999)) kept.push_back(entry);
         return kept;
       }()},
  };
  for (const Case &c : cases) {
    write(c.text);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    Entries entries;
    EXPECT_EQ(load(&entries), HistoryStatus::kDone);
    EXPECT_EQ(entries, c.kept);
    EXPECT_EQ(read(), joinedLines(c.kept));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"history"});
  }
}

TEST_F(HistoryFile, a_cut_follows_symlinks_and_keeps_them) {
  fs::create_directories(folder / "dotfiles" / "deeper");
  const std::string target = (folder / "dotfiles" / "deeper" / "bst-history").string();
  write(numberedLines("s ", 1, 2500), target);
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  fs::create_symlink("deeper/bst-history", folder / "dotfiles" / "relative");
  fs::create_symlink(folder / "dotfiles" / "relative", path);  // absolute, to a relative one
  Entries entries;
  EXPECT_EQ(load(&entries), HistoryStatus::kDone);
  EXPECT_EQ(entries, numberedEntries("s ", 1501, 2500));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(fs::read_symlink(folder / "dotfiles" / "relative"), "deeper/bst-history");
  EXPECT_EQ(read(target), numberedLines("s ", 1501, 2500));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::directory_iterator(folder / "dotfiles" / "deeper")->path().filename(), "bst-history");
}

// Far more than is ever read: a file of 200 MB whose start is a hole, which
// reads as NUL bytes that would make it no history. Only its end is read,
// and the cut keeps what was found there.
TEST_F(HistoryFile, a_huge_history_is_read_from_its_end_only) {
  constexpr off_t HUGE_SIZE = 200 << 20;
  std::string manyLines = numberedLines("f ", 1, 600000);  // about 5 MB, more than is read
  const struct {
    std::string end;
    Entries kept;
  } cases[] = {
      {std::string(5 << 20, 'x'), {}},  // one line of 200 MB
      {manyLines, numberedEntries("f ", 599001, 600000)},
  };
  for (const auto &c : cases) {
    fs::remove(path);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, HUGE_SIZE - static_cast<off_t>(c.end.size())), 0);
    ASSERT_EQ(pwrite(fd, c.end.data(), c.end.size(), HUGE_SIZE - static_cast<off_t>(c.end.size())),
              static_cast<ssize_t>(c.end.size()));
    close(fd);
    Entries entries;
    EXPECT_EQ(load(&entries), HistoryStatus::kDone);
    EXPECT_TRUE(entries == c.kept) << entries.size() << " entries read";
    ASSERT_EQ(fs::file_size(path), joinedLines(c.kept).size());  // not 200 MB to print
    EXPECT_EQ(read(), joinedLines(c.kept));
  }
}

// ---- Files that are no history ---------------------------------------------------

TEST_F(HistoryFile, a_file_that_cannot_be_history_is_never_written) {
  const std::string withNul = (folder / "binary").string(), fifo = (folder / "fifo").string();
  const std::string directory = (folder / "directory").string();
  const std::string bytes = std::string(
                                "\x7f"
                                "ELF\x02\x01\x01\x00\x00\n",
                                10) +
                            numberedLines("f ", 1, 2500);
  write(bytes, withNul);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(directory);
  const struct {
    std::string file;
    HistoryStatus status;
  } cases[] = {
      {withNul, HistoryStatus::kNotHistory},
      {fifo, HistoryStatus::kNotRegular},  // opened without waiting for a writer
      {directory, HistoryStatus::kNotRegular},
      {"/dev/null", HistoryStatus::kNotRegular},
  };
  for (const auto &c : cases) {
    Entries entries;
    EXPECT_EQ(load(&entries, c.file), c.status) << c.file;
    EXPECT_EQ(entries, Entries{}) << c.file;
    if (c.status == HistoryStatus::kNotRegular) {
      EXPECT_EQ(append("+ 1", c.file), c.status) << c.file;
    }
  }
  EXPECT_EQ(read(withNul), bytes);
  EXPECT_TRUE(fs::is_empty(directory));
  EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"binary", "directory", "fifo"}));
}

// ---- Appending -------------------------------------------------------------------

TEST_F(HistoryFile, entries_are_appended_as_bytes_to_a_private_file) {
  mode_t mask = umask(0);
  EXPECT_EQ(append("+ 5\xc3\xa9\x37  x"), HistoryStatus::kDone);
  umask(mask);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
  EXPECT_EQ(append("\xff\xfe"), HistoryStatus::kDone);
  EXPECT_EQ(read(), "+ 5\xc3\xa9\x37  x\n\xff\xfe\n");
  write("s\nh");  // a last line without its newline, as an editor may leave it
  EXPECT_EQ(append("p"), HistoryStatus::kDone);
  EXPECT_EQ(read(), "s\nh\np\n");
  int error = 0;
  EXPECT_EQ(appendHistoryEntry((folder / "no-such-folder" / "history").string(), "p", &error),
            HistoryStatus::kCannotWrite);
  EXPECT_EQ(error, ENOENT);
}

// Runs body in a child process and returns its exit status.
int inChild(const std::function<int()> &body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A history the user may read but not write (a shared or packaged one): its
// entries are read, no cut is tried though one is due, and the file stays as
// it was. Root writes any file, so the test reads as another user there.
TEST_F(HistoryFile, a_file_that_can_only_be_read_is_read_and_left_alone) {
  std::string text = numberedLines("f ", 1, 2500);
  write(text);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  int status = inChild([&] {
    if (getuid() == 0) {
      const struct passwd *nobody = getpwnam("nobody");
      if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return 2;
    }
    Entries entries;
    int error = 0;
    HistoryStatus got = loadHistoryFile(path, &entries, &error);
    if (got != HistoryStatus::kReadOnly || error != EACCES) return 3;
    return entries == numberedEntries("f ", 1501, 2500) ? 0 : 4;
  });
  EXPECT_EQ(status, 0) << "2: no other user, 3: not read as read-only, 4: other entries";
  EXPECT_EQ(read(), text);
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"history"});
}

TEST_F(HistoryFile, a_write_cut_short_leaves_the_file_as_it_was) {
  const std::string before = numberedLines("f ", 1, 2500);
  write(before);
  auto limited = [&](rlim_t bytes, const std::function<HistoryStatus()> &use) {
    return inChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {bytes, bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
      return static_cast<int>(use());
    });
  };
  // The cut's new file cannot grow to its size; an append crosses the limit.
  Entries entries;
  EXPECT_EQ(limited(100, [&] { return load(&entries); }), static_cast<int>(HistoryStatus::kCannotWrite));
  EXPECT_EQ(limited(before.size() + 3, [&] { return append("+ 123456"); }),
            static_cast<int>(HistoryStatus::kCannotWrite));
  EXPECT_EQ(read(), before);
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"history"});
}

// Shells that write at once, as when several are pasted into together, and
// one that cuts the file back meanwhile: every line appended is kept, each
// shell's in its order, after the newest of the old lines.
TEST_F(HistoryFile, appends_from_many_processes_at_once_lose_nothing) {
  constexpr int WRITERS = 8, LINES = 100, ROUNDS = 3;  // writer numbers of one digit
  for (int round = 0; round < ROUNDS; round++) {
    const std::string old = numberedLines("old \x80", 1, 2500);
    write(old);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer <= WRITERS; writer++) {  // the last one cuts
      pid_t child = fork();
      if (child == 0) {
        close(ready[1]);
        char go = 0;
        if (::read(ready[0], &go, 1) != 0) _exit(2);  // all start when the pipe closes
        Entries entries;
        if (writer == WRITERS)
          _exit(load(&entries) == HistoryStatus::kDone && entries.size() == 1000 ? 0 : 1);
        for (int line = 0; line < LINES; line++) {
          if (append(writerPrefix(static_cast<size_t>(writer)) + std::to_string(line)) !=
              HistoryStatus::kDone)
            _exit(1);
        }
        _exit(0);
      }
      children.push_back(child);
    }
    close(ready[0]);
    close(ready[1]);
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    // The old lines first, the newest of them, as the cut left them; then
    // each writer's lines in order, every one of them.
    std::istringstream text(read());
    std::string line;
    std::string oldKept;
    size_t oldLines = 0, oldAfterNew = 0;
    std::vector<Entries> written(WRITERS);
    while (std::getline(text, line)) {
      bool isOld = line.rfind("old \x80", 0) == 0;
      size_t writer = isOld ? 0 : static_cast<size_t>(line[1] - '0');
      if (isOld) {
        oldAfterNew += written != std::vector<Entries>(WRITERS);
        oldKept += line + "\n";
        oldLines++;
      } else {
        ASSERT_TRUE(line[0] == 'w' && writer < WRITERS) << line;
        written[writer].push_back(line);
      }
    }
    EXPECT_EQ(oldAfterNew, 0u) << "round " << round;
    for (size_t writer = 0; writer < WRITERS; writer++) {
      EXPECT_EQ(written[writer], numberedEntries(writerPrefix(writer), 0, LINES - 1));
    }
    // Lines appended before the cut count among the 1000 it kept.
    EXPECT_LE(oldLines, 1000u) << "round " << round;
    EXPECT_GE(oldLines, 1000u - WRITERS * LINES) << "round " << round;
    EXPECT_TRUE(old.ends_with(oldKept))
        << "round " << round << ": the old lines kept are not the newest, whole";
  }
}

}  // namespace
