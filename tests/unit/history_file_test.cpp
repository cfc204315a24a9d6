// SPDX-License-Identifier: MIT
// The history file without libedit: its text in both formats, the merge of
// this run's entries into what other shells saved, and the file replaced
// whole, or left as it was when anything fails.
#include "history_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Memory that runs out: while allocationsLeft is not negative, that many
// more allocations succeed and every later one fails. A failed allocation
// calls the new-handler, as the library's operator new does, or throws.
namespace {
long allocationsLeft = -1;
}

void *operator new(std::size_t size) {
  for (;;) {
    if (allocationsLeft != 0) {
      if (allocationsLeft > 0) allocationsLeft--;
      void *block = malloc(size == 0 ? 1 : size);
      if (block != nullptr) return block;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
// GCC takes the free of a block from this operator new for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void *block) noexcept { free(block); }
void operator delete(void *block, std::size_t) noexcept { free(block); }

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

const std::string COOKIE = "_HiStOrY_V2_\n";

std::optional<Entries> parsed(const std::string &text) {
  Entries entries;
  if (!parseHistory(text, &entries)) return std::nullopt;
  return entries;
}

// ---- The text --------------------------------------------------------------

TEST(history_file, plain_text_is_one_entry_a_line_as_typed) {
  struct Case {
    std::string text;
    Entries entries;
  };
  const Case cases[] = {
      {"", {}},
      {"+ 1\ns\n", {"+ 1", "s"}},
      {"+ 1\ns", {"+ 1", "s"}},                            // the last line without its newline
      {"\n  \n+ 1\n\t\n\n", {"+ 1"}},                      // lines without a word are no entries
      {"f \\040 \\n \\\\ \\\n", {"f \\040 \\n \\\\ \\"}},  // a backslash is a byte like any other
      {"  s  \n+ 5\xc3\xa9\x37\n\xff\xfe\n",
       {"  s  ", "+ 5\xc3\xa9\x37", "\xff\xfe"}},  // blanks, UTF-8, any byte
      {"x\ry\x1b[A\n", {"x\ry\x1b[A"}},            // control characters typed with Ctrl-V
      {"_HiStOrY_V2_ not alone\n", {"_HiStOrY_V2_ not alone"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parsed(c.text), c.entries) << "text " << testing::PrintToString(c.text);
}

TEST(history_file, libedit_format_is_decoded) {
  struct Case {
    std::string line;  // as libedit writes it
    std::string entry;
  };
  // The lines libedit 3.1 writes for these entries, in the C locale.
  const Case cases[] = {
      {"f\\0402222", "f 2222"},
      {"tab\\011here", "tab\there"},
      {"back\\134slash\\040\\134040\\040x", "back\\slash \\040 x"},
      {"ctl\\^A\\^[[A\\^?\\040end", "ctl\x01\x1b[A\x7f end"},
      {"utf8\\040\\M-C\\M-)\\040and\\040\\M-b\\M^B\\M-,", "utf8 \xc3\xa9 and \xe2\x82\xac"},
      {"high\\040\\M^?\\M-~\\M^@\\040^-\\040M-", "high \xff\xfe\x80 ^- M-"},
      {"cr\\^Mx", "cr\rx"},
      {"\\040\\040lead\\040and\\040trail\\040\\040", "  lead and trail  "},
      // Escapes libedit reads though it does not write them.
      {"\\s\\t\\E\\q\\\\\\7\\77x", " \t\033q\\\x07?x"},
      // In a UTF-8 locale libedit writes some bytes without their
      // backslash, and reads them back as the letters they look like.
      {"utf8\\040M-CM-)", "utf8 M-CM-)"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(parsed(COOKIE + c.line + "\n"), Entries{c.entry}) << "line " << c.line;
  }
  EXPECT_EQ(parsed(COOKIE + "+\\0401\n\n\\040\ns\n"), (Entries{"+ 1", "s"}));
  EXPECT_EQ(parsed("_HiStOrY_V2_"), Entries{});
}

TEST(history_file, text_no_entry_can_hold_is_not_a_history) {
  const std::string cases[] = {
      std::string("+ 1\n\x7f"
                  "ELF\x02\x01\x01\0\0\0\n",
                  14),        // a NUL byte: a binary file
      COOKIE + "nl\\012x\n",  // an entry holding a newline
      COOKIE + "nl\\nx\n",
      COOKIE + "x\\000\n",  // or a NUL
      COOKIE + "x\\^@\n",
      COOKIE + "cut\\\n",  // escapes cut short or unknown
      COOKIE + "\\Mx\n",
      COOKIE + "\\M-\n",
      COOKIE + "\\^\n",
      COOKIE + "\\ x\n",
  };
  for (const std::string &text : cases) EXPECT_EQ(parsed(text), std::nullopt) << testing::PrintToString(text);
}

// ---- The merge ---------------------------------------------------------------

TEST(history_file, merge_adds_this_run_after_the_file_and_keeps_the_newest) {
  struct Case {
    Entries onDisk, fresh;
    size_t keep;
    Entries merged;
  };
  const Case cases[] = {
      {{}, {}, 1000, {}},
      {{"+ 1", "s"}, {"h"}, 1000, {"+ 1", "s", "h"}},
      {{}, {"+ 1", "s"}, 1000, {"+ 1", "s"}},
      // Another shell saved s last: this run's s would repeat it.
      {{"+ 1", "s"}, {"s", "h"}, 1000, {"+ 1", "s", "h"}},
      // An entry that another shell saved earlier is this run's too.
      {{"s", "+ 1"}, {"s"}, 1000, {"s", "+ 1", "s"}},
      {{"1", "2", "3", "4", "5"}, {"6", "7"}, 4, {"4", "5", "6", "7"}},
      {{"1"}, {"2", "3", "4"}, 2, {"3", "4"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mergeHistory(c.onDisk, c.fresh, c.keep), c.merged)
        << testing::PrintToString(c.onDisk) << " + " << testing::PrintToString(c.fresh);
  }
}

// ---- The file ------------------------------------------------------------------

class HistoryFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "history-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  static void write(const fs::path &file, const std::string &text, mode_t mode = 0644) {
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
  }
  static std::string read(const fs::path &file) {
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
  }
  static mode_t mode(const fs::path &file) {
    struct stat info = {};
    EXPECT_EQ(stat(file.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  // The names in a folder, sorted.
  static std::vector<std::string> names(const fs::path &in) {
    std::vector<std::string> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(in))
      found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
  HistoryStatus save(const fs::path &file, const Entries &fresh, int *error = nullptr) {
    int ignored = 0;
    return saveHistoryFile(file, fresh, HISTORY_ENTRIES, error != nullptr ? error : &ignored);
  }

  fs::path folder;
};

std::string lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; i++) text += "f " + std::to_string(i) + "\n";
  return text;
}

TEST_F(HistoryFileTest, save_writes_plain_text_after_what_the_file_holds) {
  struct Case {
    const char *what;
    std::optional<std::string> before;
    std::string after;  // with "+ 1" and "s" saved
  };
  const Case cases[] = {
      {"no file yet", std::nullopt, "+ 1\ns\n"},
      {"plain text", "h\n+ 5 3\n", "h\n+ 5 3\n+ 1\ns\n"},
      {"libedit's format", COOKIE + "f\\0402\n\\040I\\134\n", "f 2\n I\\\n+ 1\ns\n"},
      {"1100 entries", lines(1, 1100), lines(103, 1100) + "+ 1\ns\n"},
      {"1100 entries in libedit's format", COOKIE + lines(1, 1100), lines(103, 1100) + "+ 1\ns\n"},
  };
  for (const Case &c : cases) {
    fs::path file = folder / "history";
    fs::remove(file);
    if (c.before) write(file, *c.before);
    EXPECT_EQ(save(file, {"+ 1", "s"}), HistoryStatus::kDone) << c.what;
    EXPECT_EQ(read(file), c.after) << c.what;
    EXPECT_EQ(mode(file), 0600u) << c.what;
    EXPECT_EQ(names(folder), std::vector<std::string>{"history"}) << c.what;
  }
}

TEST_F(HistoryFileTest, a_symlink_keeps_pointing_at_its_updated_target) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points at
    std::string target;
    bool targetExists;
  };
  const Case cases[] = {
      {"relative", {{"home/history", "../dotfiles/history"}}, "dotfiles/history", true},
      {"absolute", {{"home/history", "@/dotfiles/history"}}, "dotfiles/history", true},
      {"a chain",
       {{"home/history", "link2"}, {"home/link2", "../dotfiles/history"}},
       "dotfiles/history",
       true},
      {"a target still missing", {{"home/history", "../dotfiles/history"}}, "dotfiles/history", false},
  };
  for (const Case &c : cases) {
    fs::remove_all(folder / "home");
    fs::remove_all(folder / "dotfiles");
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "dotfiles");
    for (const auto &[link, to] : c.links) {
      fs::create_symlink(to[0] == '@' ? (folder / to.substr(2)).string() : to, folder / link);
    }
    if (c.targetExists) write(folder / c.target, "h\n");
    EXPECT_EQ(save(folder / "home/history", {"+ 1"}), HistoryStatus::kDone) << c.what;
    EXPECT_EQ(read(folder / c.target), c.targetExists ? "h\n+ 1\n" : "+ 1\n") << c.what;
    EXPECT_EQ(mode(folder / c.target), 0600u) << c.what;
    for (const auto &[link, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(folder / link)) << c.what << ": " << link;
    }
    EXPECT_EQ(names(folder / "dotfiles"), std::vector<std::string>{"history"}) << c.what;
    EXPECT_EQ(names(folder / "home").size(), c.links.size()) << c.what;
  }
  fs::create_symlink("loop", folder / "loop");
  int error = 0;
  EXPECT_EQ(save(folder / "loop", {"+ 1"}, &error), HistoryStatus::kCannotWrite);
  EXPECT_EQ(error, ELOOP);
}

TEST_F(HistoryFileTest, a_file_that_is_no_history_is_never_saved_over) {
  struct Case {
    const char *what;
    std::string text;
    HistoryStatus status;
  };
  const Case cases[] = {
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       HistoryStatus::kNotHistory},
      {"an entry with a newline", COOKIE + "a\\012b\n", HistoryStatus::kNotHistory},
  };
  fs::path file = folder / "history";
  for (const Case &c : cases) {
    write(file, c.text);
    Entries entries;
    int error = 0;
    EXPECT_EQ(readHistoryFile(file, &entries, &error), c.status) << c.what;
    EXPECT_EQ(save(file, {"+ 1"}), c.status) << c.what;
    EXPECT_EQ(read(file), c.text) << c.what;
  }
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_EQ(save(file, {"+ 1"}), HistoryStatus::kNotRegular);
  EXPECT_TRUE(fs::is_empty(file));
}

// A file that may not grow past 64 bytes: the new file is cut short by a
// short write, then the write fails (EFBIG), as on a full disk.
TEST_F(HistoryFileTest, a_failed_write_leaves_the_old_file) {
  fs::path file = folder / "history";
  const std::string before = "h\n+ 5 3\n";
  write(file, before);
  struct rlimit saved = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int error = 0;
  Entries fresh;
  for (int i = 0; i < 30; i++) fresh.push_back("+ " + std::to_string(i));
  HistoryStatus status = save(file, fresh, &error);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(status, HistoryStatus::kCannotWrite);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(read(file), before);
  EXPECT_EQ(names(folder), std::vector<std::string>{"history"});
}

TEST_F(HistoryFileTest, a_failed_rename_or_missing_folder_leaves_nothing_behind) {
  // A folder that holds a file cannot be renamed over.
  fs::create_directory(folder / "taken");
  write(folder / "taken" / "inside", "x");
  EXPECT_NE(replaceHistoryFile(folder / "taken", {"+ 1"}), 0);
  EXPECT_EQ(names(folder), std::vector<std::string>{"taken"});
  EXPECT_EQ(read(folder / "taken" / "inside"), "x");
  int error = 0;
  EXPECT_EQ(save(folder / "missing" / "history", {"+ 1"}, &error), HistoryStatus::kCannotWrite);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(names(folder), std::vector<std::string>{"taken"});
}

// Every allocation of a save fails in turn (and all after it): the file is
// either the old one, byte for byte, or the whole new one.
TEST_F(HistoryFileTest, running_out_of_memory_leaves_the_old_file) {
  const std::string file = folder / "history";
  const std::string before = COOKIE + lines(1, 999);
  write(file, before);
  Entries fresh = {"+ 1", "s", std::string(500, 'x')};
  int failures = 0;
  for (long left = 0;; left++) {
    int error = 0;
    allocationsLeft = left;
    HistoryStatus status = saveHistoryFile(file, fresh, HISTORY_ENTRIES, &error);
    allocationsLeft = -1;
    if (status == HistoryStatus::kDone) {
      EXPECT_EQ(read(file), lines(3, 999) + "+ 1\ns\n" + fresh[2] + "\n");
      break;
    }
    failures++;
    EXPECT_TRUE(status == HistoryStatus::kCannotWrite || status == HistoryStatus::kCannotRead) << left;
    EXPECT_EQ(error, ENOMEM) << left;
    ASSERT_EQ(read(file), before) << "with " << left << " allocations";
    ASSERT_EQ(names(folder), std::vector<std::string>{"history"}) << "with " << left << " allocations";
  }
  EXPECT_GT(failures, 10) << "the save made fewer allocations than expected";
}

// ---- The shell's side, with libedit stood in for --------------------------------

// The shell's program-wide new-handler: the run ends with a message, and
// an allocation that fails while it is exiting throws.
bool exiting = false;
void endTheRun() {
  if (exiting) throw std::bad_alloc();
  exiting = true;
  fputs("error: out of memory\n", stderr);
  exit(1);
}

// Runs body in a child process, as a shell at a terminal whose history is
// file: with more input waiting on standard input or none, and standard
// error in errors. body ends the child; returns its exit status.
int asShell(const fs::path &file, bool inputWaits, const fs::path &errors,
            const std::function<void()> &body) {
  int input[2];
  if (pipe(input) != 0) return -1;
  if (inputWaits && ::write(input[1], "s\n", 2) != 2) return -1;
  pid_t child = fork();
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);  // the other end stays open: no end of input either
    freopen(errors.c_str(), "w", stderr);
    setenv("BST_TESTER_HISTORY", file.c_str(), 1);
    static libedit::Library edit = {};
    edit.stifle_history = [](int) {};
    edit.add_history = [](const char *) { return 0; };
    startHistory(&edit);
    body();
    _exit(99);
  }
  close(input[0]);
  close(input[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(HistoryFileTest, lines_are_saved_when_no_input_waits_and_at_exit) {
  struct Case {
    const char *what;
    bool inputWaits;
    bool exits;  // through exit, or _exit, which skips what runs at exit
    std::string after;
  };
  const Case cases[] = {
      {"no input waits", false, false, "h\n+ 1\ns\n"},
      {"input waits, and exit", true, true, "h\n+ 1\ns\n"},
      {"input waits, still running", true, false, "h\n"},
  };
  fs::path file = folder / "history", errors = folder / "errors";
  for (const Case &c : cases) {
    write(file, "h\n");
    int status = asShell(file, c.inputWaits, errors, [&] {
      rememberLine("h");  // the newest entry again: not kept
      rememberLine("+ 1");
      rememberLine("s  ");
      rememberLine("   ");
      c.exits ? exit(0) : _exit(0);
    });
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_EQ(read(file), c.after) << c.what;
    EXPECT_EQ(read(errors), "") << c.what;
  }
}

// Memory runs out at each allocation in turn of a line kept and saved: the
// shell's new-handler ends the run, whose save at exit may not leave the
// file changed or a new file beside it.
TEST_F(HistoryFileTest, a_run_ending_out_of_memory_leaves_the_old_file) {
  fs::path file = folder / "history", errors = folder / "errors";
  const std::string before = "h\n+ 5 3\n";
  const std::string entry(100, 'x');  // a string that allocates
  for (long left = 0;; left++) {
    write(file, before);
    int status = asShell(file, false, errors, [&] {
      std::set_new_handler(endTheRun);
      allocationsLeft = left;
      rememberLine(entry.c_str());
      _exit(0);
    });
    std::vector<std::string> files = names(folder);
    ASSERT_EQ(files, (std::vector<std::string>{"errors", "history"})) << left << " allocations";
    if (status == 0) {
      EXPECT_EQ(read(file), before + entry + "\n");
      EXPECT_GT(left, 5) << "the line and its save made fewer allocations than expected";
      break;
    }
    ASSERT_EQ(status, 1) << left << " allocations";
    ASSERT_EQ(read(file), before) << left << " allocations";
    std::string said = read(errors);
    EXPECT_EQ(said.rfind("error: out of memory\n", 0), 0u) << said;
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << said;
  }
}

}  // namespace
