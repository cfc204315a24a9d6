// libedit, through its readline-compatible interface, feeds the shell's line
// input with the lines typed at the terminal. The shell still splits them
// into 1023-character pieces itself, so a line typed is run exactly as the
// same bytes from a pipe.
//
// In a fully static program libedit is linked in like the rest. Otherwise it
// is loaded with dlopen when the editor starts: linked as a shared library,
// it and the libraries it needs would be loaded and relocated at every start
// of the shell, piped runs too.
#include "line_editor.h"

#ifdef BST_HAVE_LIBEDIT

#ifndef BST_LIBEDIT_LINKED
#include <dlfcn.h>
#endif
#include <editline/readline.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bst.h"
#include "line_input.h"

namespace {

constexpr int HISTORY_ENTRIES = 1000;                                  // kept in memory and in the file
constexpr size_t LISTED_VALUES = 100;                                  // the most values one Tab lists
constexpr size_t HISTORY_COOKIE_LENGTH = sizeof "_HiStOrY_V2_\n" - 1;  // how libedit's history files begin

// What the editor keeps from line to line. It is made only when the editor
// starts: a shell on a pipe must not pay for building it at start-up.
struct EditorState {
  std::string historyFile;              // where lines are saved; empty once saving is off
  std::string newestEntry;              // for leaving out immediate repeats
  bool unsaved = false;                 // lines kept since the file was last written
  std::vector<std::string> candidates;  // of the Tab being answered
  size_t handedOut = 0;                 // how many of them libedit has taken
  std::string typed;                    // the line being handed over, with its newline
  size_t handed = 0;                    // how much of it the line input has taken
};

EditorState *editor = nullptr;

// ---- libedit -------------------------------------------------------------------

// What the editor uses of libedit, under libedit's names: its functions,
// and the addresses of its variables.
// clang-format off
#define BST_LIBEDIT_NAMES(X) \
  X(readline) X(rl_initialize) X(rl_parse_and_bind) X(rl_completion_matches) \
  X(rl_forced_update_display) X(add_history) X(history_get) X(read_history) \
  X(write_history) X(stifle_history) X(history_total_bytes) X(rl_readline_name) \
  X(rl_instream) X(rl_outstream) X(rl_catch_signals) X(rl_attempted_completion_function) \
  X(rl_attempted_completion_over) X(rl_basic_word_break_characters) X(rl_completion_query_items) X(rl_line_buffer) \
  X(history_base) X(history_length)
// clang-format on

struct Libedit {
#define BST_FIELD(name) decltype(&::name) name;
  BST_LIBEDIT_NAMES(BST_FIELD)
#undef BST_FIELD
};

Libedit edit = {};

#ifdef BST_LIBEDIT_LINKED

bool loadLibedit() {
#define BST_TAKE(name) edit.name = &::name;
  BST_LIBEDIT_NAMES(BST_TAKE)
#undef BST_TAKE
  return true;
}

#else

template <typename Pointer>
bool find(void *library, const char *name, Pointer *slot) {
  *slot = reinterpret_cast<Pointer>(dlsym(library, name));
  return *slot != nullptr;
}

// Loads libedit and finds everything in it, or says on standard error why
// the terminal gets plain lines.
bool loadLibedit() {
  void *library = dlopen(BST_LIBEDIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  bool found = library != nullptr;
#define BST_FIND(name) found = found && find(library, #name, &edit.name);
  BST_LIBEDIT_NAMES(BST_FIND)
#undef BST_FIND
  if (!found) {
    const char *cause = dlerror();
    fprintf(stderr, "warning: no line editing: %s\n", cause != nullptr ? cause : BST_LIBEDIT_LIBRARY);
  }
  return found;
}

#endif

// ---- Signals -----------------------------------------------------------------

volatile sig_atomic_t interrupted = 0;  // Ctrl-C
volatile sig_atomic_t resumed = 0;      // SIGCONT: back in the foreground after Ctrl-Z

void noteSignal(int number) { (number == SIGINT ? interrupted : resumed) = 1; }

// While the editor waits for a key, Ctrl-C must end its read(2), so the
// handlers go without SA_RESTART then; so must SIGCONT, after which the
// terminal is no longer in the editor's mode and a fresh prompt sets it up
// again. While a command runs, writes to the terminal and the wait for a
// pager must resume rather than fail: a failed write would end the run.
void catchSignals(bool endingReads) {
  struct sigaction action = {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = endingReads ? 0 : SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGCONT, &action, nullptr);
}

// ---- History -----------------------------------------------------------------

// The one warning of a run about its history; saving stops with it.
void warnAboutHistory(const char *problem, const std::string &file, const char *cause) {
  fprintf(stderr, "warning: %s %s: %s; this run's lines will not be saved\n", problem, file.c_str(), cause);
  editor->historyFile.clear();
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
  HIST_ENTRY *entry = edit.history_get(*edit.history_base + *edit.history_length - 1);
  return entry != nullptr && entry->line != nullptr ? entry->line : "";
}

void loadHistory() {
  bool isDefault = false;
  std::string file = chooseHistoryFile(&isDefault);
  if (file.empty()) return;
  editor->historyFile = file;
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
  errno = 0;  // libedit answers with errno, or EINVAL when errno stayed 0
  int failure = edit.read_history(file.c_str());
  if (failure != 0) {
    warnAboutHistory("cannot read", file, failure == EINVAL ? "not a history file" : strerror(failure));
    return;
  }
  editor->newestEntry = newestHistoryEntry();
}

// libedit neither reports a failed final write nor keeps the old file when
// the new one cannot be written in full: the history goes to a file of its
// own first, which replaces the old one only when it is complete.
void saveHistory() {
  if (editor->historyFile.empty() || !editor->unsaved) return;
  editor->unsaved = false;
  std::string fresh = editor->historyFile + "." + std::to_string(getpid());
  errno = 0;  // as for read_history
  int failure = edit.write_history(fresh.c_str());
  struct stat info = {};
  if (failure == 0 && stat(fresh.c_str(), &info) != 0) failure = errno;
  // Each entry takes at least its own bytes and a newline.
  off_t least = static_cast<off_t>(HISTORY_COOKIE_LENGTH + static_cast<size_t>(edit.history_total_bytes()) +
                                   static_cast<size_t>(*edit.history_length));
  if (failure == 0 && info.st_size < least) failure = ENOSPC;
  if (failure == 0 && rename(fresh.c_str(), editor->historyFile.c_str()) != 0) failure = errno;
  if (failure != 0) {
    unlink(fresh.c_str());
    warnAboutHistory("cannot write", editor->historyFile, strerror(failure));
  }
}

// Lines without words and immediate repeats stay out of the history; the
// blanks at the end (a completed word's among them) don't count.
void remember(const char *line) {
  std::string entry = line;
  entry.erase(entry.find_last_not_of(" \t") + 1);
  if (entry.empty() || entry == editor->newestEntry) return;
  edit.add_history(entry.c_str());
  editor->newestEntry = entry;
  editor->unsaved = true;
  // A script pasted in is saved once, when it has all been read, rather
  // than rewritten for each of its lines.
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) == 0) saveHistory();
}

// At exit, the lines kept since the last save: after the q of a script
// pasted in, say.
void saveHistoryAtExit() {
  if (editor != nullptr) saveHistory();
}

// ---- Completion ----------------------------------------------------------------

const char *const *commandWords = nullptr;
size_t commandCount = 0;
struct node *const *heldTree = nullptr;

char *handOutCandidate(const char *, int state) {
  if (state == 0) editor->handedOut = 0;
  if (editor->handedOut == editor->candidates.size()) return nullptr;
  return strdup(editor->candidates[editor->handedOut++].c_str());
}

struct ValueRange {
  long long lo;
  long long hi;
};

// The ranges of int values whose decimal text begins with prefix, smallest
// magnitudes first: for "47", 47, 470 to 479, 4700 to 4799, and so on.
std::vector<ValueRange> rangesBeginningWith(const char *prefix) {
  bool negative = prefix[0] == '-';
  const char *digits = prefix + (negative ? 1 : 0);
  size_t length = strlen(digits);
  if (length == 0) return {ValueRange{INT_MIN, negative ? -1 : INT_MAX}};
  if (length > 10 || strspn(digits, "0123456789") != length) return {};
  if (digits[0] == '0') {  // only 0 itself: no other text has a leading zero
    if (negative || length > 1) return {};
    return {ValueRange{0, 0}};
  }
  const long long most = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  std::vector<ValueRange> ranges;
  for (long long scale = 1, lead = atoll(digits); lead * scale <= most; scale *= 10) {
    long long lo = lead * scale;
    long long hi = std::min((lead + 1) * scale - 1, most);
    ranges.push_back(negative ? ValueRange{-hi, -lo} : ValueRange{lo, hi});
  }
  return ranges;
}

// Appends the values of tree within range to found in increasing order,
// until found holds limit values. Only the subtrees that can hold values of
// the range are visited.
void collectValues(const struct node *tree, ValueRange range, size_t limit, std::vector<int> &found) {
  std::vector<const struct node *> path;
  const struct node *current = tree;
  while (found.size() < limit && (current != nullptr || !path.empty())) {
    while (current != nullptr) {
      if (current->value < range.lo) {  // so is its whole left subtree
        current = current->right;
        continue;
      }
      path.push_back(current);
      current = current->value > range.lo ? current->left : nullptr;
    }
    if (path.empty()) break;
    const struct node *next = path.back();
    path.pop_back();
    if (next->value > range.hi) break;  // so is everything after it
    found.push_back(next->value);
    current = next->right;
  }
}

// The held values whose text begins with prefix, at most limit of them.
std::vector<int> valuesBeginningWith(const char *prefix, size_t limit) {
  std::vector<int> found;
  for (ValueRange range : rangesBeginningWith(prefix)) collectValues(*heldTree, range, limit, found);
  return found;
}

// The words of the line before the one being completed.
std::vector<std::string> wordsBefore(int start) {
  std::vector<std::string> words;
  std::string line(*edit.rl_line_buffer, static_cast<size_t>(start));
  for (size_t at = line.find_first_not_of(" \t"); at != std::string::npos;
       at = line.find_first_not_of(" \t", at)) {
    size_t end = std::min(line.find_first_of(" \t", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Tab: a command word at the start of a line, a held value after "-" and
// "f" (the commands that name one held value), nothing anywhere else.
char **completeWord(const char *text, int start, int) {
  *edit.rl_attempted_completion_over = 1;  // or libedit goes on to complete file names
  editor->candidates.clear();
  std::vector<std::string> before = wordsBefore(start);
  size_t textLength = strlen(text);
  if (before.empty()) {
    for (size_t i = 0; i < commandCount; i++) {
      if (strncmp(commandWords[i], text, textLength) == 0) editor->candidates.push_back(commandWords[i]);
    }
  } else if (before.size() == 1 && (before[0] == "-" || before[0] == "f")) {
    std::vector<int> values = valuesBeginningWith(text, LISTED_VALUES + 1);
    if (values.size() > LISTED_VALUES) {
      fprintf(stdout, "\n(more than %zu values in the tree begin with \"%s\")\n", LISTED_VALUES, text);
      edit.rl_forced_update_display();
      return nullptr;
    }
    for (int value : values) editor->candidates.push_back(std::to_string(value));
  }
  if (editor->candidates.empty()) return nullptr;
  return edit.rl_completion_matches(text, handOutCandidate);
}

// ---- Reading lines -----------------------------------------------------------

// Waits for the next line typed. Ctrl-C drops the line being typed and
// starts a fresh one on a new line, and so does a return to the foreground
// (on the line where the cursor is); Ctrl-D on an empty line is the end of
// input, and moves the cursor to a new line.
bool readTypedLine() {
  if (interrupted) {  // during the last command, after its output or cutting it short
    interrupted = 0;
    fputs("\n", stdout);
  }
  resumed = 0;
  for (;;) {
    catchSignals(true);
    char *line = edit.readline("> ");
    catchSignals(false);
    if (line != nullptr) {
      remember(line);
      editor->typed = line;
      editor->typed += '\n';
      editor->handed = 0;
      free(line);
      return true;
    }
    if (resumed && !interrupted) {
      resumed = 0;
      continue;
    }
    fputs("\n", stdout);
    if (!interrupted) return false;
    interrupted = 0;
  }
}

long readEditedLine(char *dst, size_t room) {
  if (editor->handed == editor->typed.size() && !readTypedLine()) return 0;
  size_t piece = std::min(room, editor->typed.size() - editor->handed);
  memcpy(dst, editor->typed.data() + editor->handed, piece);
  editor->handed += piece;
  return static_cast<long>(piece);
}

}  // namespace

bool startLineEditor(const char *const *words, size_t count, struct node *const *tree) {
  if (!loadLibedit()) return false;
  editor = new (std::nothrow) EditorState;
  if (editor == nullptr) return false;
  commandWords = words;
  commandCount = count;
  heldTree = tree;
  *edit.rl_readline_name = "bst-tester";  // for the user's ~/.editrc
  *edit.rl_instream = stdin;
  *edit.rl_outstream = stdout;
  // libedit's own handler would send SIGINT to the whole process group again.
  *edit.rl_catch_signals = 0;
  if (edit.rl_initialize() != 0) {
    delete editor;
    editor = nullptr;
    return false;
  }
  *edit.rl_attempted_completion_function = completeWord;
  *edit.rl_basic_word_break_characters = " \t";  // the shell's separators
  *edit.rl_completion_query_items = static_cast<int>(LISTED_VALUES) + 1;
  edit.rl_parse_and_bind("bind ^W ed-delete-prev-word");  // not libedit's kill-region
  edit.stifle_history(HISTORY_ENTRIES);
  loadHistory();
  atexit(saveHistoryAtExit);
  catchSignals(false);
  setInputSource(readEditedLine);
  return true;
}

bool editorShowsPrompt() { return editor != nullptr && editor->handed == editor->typed.size(); }

bool interruptRequested() { return interrupted != 0; }

void forgetInterrupt() { interrupted = 0; }

#else  // a build without libedit: plain lines, SIGINT as it comes

bool startLineEditor(const char *const *, size_t, struct node *const *) { return false; }

bool editorShowsPrompt() { return false; }

bool interruptRequested() { return false; }

void forgetInterrupt() {}

#endif
