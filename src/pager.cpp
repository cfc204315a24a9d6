// SPDX-License-Identifier: MIT
// A drawing at a terminal, streamed through a pager when it does not fit the
// window.
#include "pager.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bst.h"
#include "line_editor.h"
#include "line_input.h"
#include "platform.h"
#include "terminal.h"

namespace {

// less's options when the user has set none: cut long rows rather than fold
// them, so that the drawing scrolls sideways (-S), and draw on the screen
// itself rather than on the alternate one, so that the drawing stays there
// after quitting (-X).
const char LESS_OPTIONS[] = "-SX";

// The pager's command: BST_TESTER_PAGER, else PAGER, else less. NULL when
// there is none to run: the setting is empty, or the terminal cannot show
// one (TERM unset or "dumb").
const char *pagerCommand() {
  if (!terminalShowsMoreThanText()) return NULL;
  const char *pager = getenv("BST_TESTER_PAGER");
  if (pager == NULL) pager = getenv("PAGER");
  if (pager == NULL) pager = "less";
  return strspn(pager, SEPARATORS) < strlen(pager) ? pager : NULL;
}

// True when command is plain words (letters, digits, blanks and a few marks
// that no shell gives a meaning), which are run without a shell.
bool isPlainWords(const char *command) {
  static const char PLAIN_MARKS[] = " \t-_./,:+@%^";
  for (const char *c = command; *c != '\0'; c++) {
    bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!alnum && strchr(PLAIN_MARKS, *c) == NULL) return false;
  }
  return true;
}

bool closeOnExec(int fd) {
  int flags = fcntl(fd, F_GETFD);
  return flags != -1 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != -1;
}

// A running pager and what was changed while it runs.
struct Pager {
  pid_t pid = -1;
  FILE *input = NULL;         // the pager's standard input; NULL when none runs
  bool throughShell = false;  // run by /bin/sh -c rather than directly
  struct sigaction pipeAction = {};
  struct sigaction interruptAction = {};
};

// While a pager runs: one that quits before reading everything must not end
// the run through SIGPIPE, nor Ctrl-C typed into it where nothing catches
// it. The pager itself starts with the actions as they were.
void holdSignals(Pager *pager) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &pager->pipeAction);
  sigaction(SIGINT, NULL, &pager->interruptAction);
  if (pager->interruptAction.sa_handler == SIG_DFL) sigaction(SIGINT, &ignore, NULL);
}

void releaseSignals(const Pager *pager) {
  sigaction(SIGINT, &pager->interruptAction, NULL);
  sigaction(SIGPIPE, &pager->pipeAction, NULL);
}

// Starts command with a pipe to its standard input, and holds the signals.
// Returns false when it could not be started, with nothing changed. A failed
// exec is told through a pipe that a successful one closes (close-on-exec):
// its errno comes back, or nothing. Plain words are run directly, anything
// else by /bin/sh -c.
bool startPager(Pager *pager, const char *command) {
  std::vector<std::string> words;
  std::vector<char *> argv;
  pager->throughShell = !isPlainWords(command);
  if (pager->throughShell) {
    words = {"sh", "-c", command};
  } else {
    words = wordsOf(command);  // split as the shell splits a line, at blanks and tabs
  }
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(NULL);

  int data[2];
  int status[2];
  if (pipe(data) != 0) return false;
  if (pipe(status) != 0) {
    close(data[0]);
    close(data[1]);
    return false;
  }
  FILE *input = NULL;
  if (closeOnExec(data[1]) && closeOnExec(status[0]) && closeOnExec(status[1])) input = fdopen(data[1], "w");
  if (input == NULL) {
    close(data[0]);
    close(data[1]);
    close(status[0]);
    close(status[1]);
    return false;
  }
  fflush(stdout);      // what the shell wrote before comes before the pager
  giveTerminalBack();  // the pager gets the terminal as the user set it
  holdSignals(pager);
  pid_t pid = fork();
  if (pid == 0) {
    releaseSignals(pager);
    dup2(data[0], STDIN_FILENO);
    close(data[0]);
    setenv("LESS", LESS_OPTIONS, 0);  // left alone when set
    if (pager->throughShell) {
      execv("/bin/sh", argv.data());
    } else {
      execvp(argv[0], argv.data());
    }
    int error = errno;
    ssize_t told = write(status[1], &error, sizeof error);
    static_cast<void>(told);
    _exit(127);
  }
  close(data[0]);
  close(status[1]);
  int error = 0;
  ssize_t told = 0;
  if (pid != -1) {
    do {
      told = read(status[0], &error, sizeof error);
    } while (told == -1 && errno == EINTR);
  }
  close(status[0]);
  if (pid == -1 || told != 0) {  // no process, or its exec failed
    fclose(input);
    while (pid != -1 && waitpid(pid, NULL, 0) == -1 && errno == EINTR) {
    }
    releaseSignals(pager);
    takeTerminalBack();
    return false;
  }
  pager->pid = pid;
  pager->input = input;
  return true;
}

// Ends the pager's input and waits for it to end. Returns false when the
// shell that ran the command said it could not find it (127) or run it
// (126): the drawing was not shown.
bool finishPager(Pager *pager) {
  fclose(pager->input);  // a pager that quit early makes this fail: nothing is lost
  int status = 0;
  pid_t ended = 0;
  do {
    ended = waitpid(pager->pid, &status, 0);
  } while (ended == -1 && errno == EINTR);
  releaseSignals(pager);
  takeInterrupt();  // a Ctrl-C typed in the pager was the pager's
  // Whatever the pager did to the terminal is undone, even when it could
  // not do so itself (killed); then its last line, perhaps its own prompt,
  // stays above the shell's.
  takeTerminalBack();
  if (ended == pager->pid && WIFSIGNALED(status)) fputs("\n", stdout);
  bool notFound = WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127);
  return !(pager->throughShell && ended == pager->pid && notFound);
}

// The window's size, 0 by 0 when it is unknown.
struct Window {
  int columns = terminalColumns(STDOUT_FILENO);
  int rows = terminalRows(STDOUT_FILENO);
  bool known() const { return columns > 0 && rows > 0; }
};

bool fits(const struct BstDrawing *drawing, const Window &window) {
  return bstDrawingWidth(drawing) <= window.columns && bstDrawingLines(drawing) < window.rows;
}

// Writes the drawing's lines on out until they are all written or the
// output is to end: on the terminal at a Ctrl-C, into the pager once it has
// gone (a write failed). A Ctrl-C while the pager runs is the pager's, which
// may use it to end a search.
void writeLines(struct BstDrawing *drawing, FILE *out) {
  bstDrawingWrite(drawing, out, out == stdout ? outputInterrupted : NULL);
}

}  // namespace

bool terminalShowsMoreThanText() {
  const char *term = getenv("TERM");
  return term != NULL && term[0] != '\0' && strcmp(term, "dumb") != 0;
}

bool drawingFitsTheWindow(const struct BstDrawing *drawing) {
  Window window;
  return window.known() && fits(drawing, window);
}

void showBstAtTerminal(struct node *tree) {
  struct BstDrawing *drawing = bstDrawingStart(tree);
  if (drawing == NULL) return;
  const char *command = pagerCommand();
  Window window;  // of unknown size: the drawing is written as anywhere
  Pager pager;
  // Lines typed or pasted ahead would reach the pager as its keys.
  if (command == NULL || !window.known() || fits(drawing, window) || typedAheadWaits() ||
      !startPager(&pager, command)) {
    writeLines(drawing, stdout);
    return bstDrawingEnd(drawing);
  }
  writeLines(drawing, pager.input);
  bstDrawingEnd(drawing);
  if (finishPager(&pager)) return;
  drawing = bstDrawingStart(tree);  // the pager was not found: the drawing goes to the terminal
  writeLines(drawing, stdout);
  bstDrawingEnd(drawing);
}
