// SPDX-License-Identifier: MIT
// The terminal's modes, and the signals that come from the terminal.
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_write.h"
#include "platform.h"

namespace {

constexpr char PASTE_MARKS_ON[] = "\x1b[?2004h";
constexpr char PASTE_MARKS_OFF[] = "\x1b[?2004l";

int terminal = -1;        // the terminal's descriptor once its modes are kept
int withoutWaiting = -1;  // the same terminal opened anew, non-blocking, for the signal handlers
struct termios users = {};
struct termios atPrompt = {};
struct termios betweenPrompts = {};
bool pasteMarksUsed = false;             // the terminal marks pastes and the editor reads the marks
volatile sig_atomic_t prompting = 0;     // the editor reads keys at the prompt
volatile sig_atomic_t pasteMarksOn = 0;  // the terminal was asked to mark pastes

void setModes(const struct termios *modes) {
  while (tcsetattr(terminal, TCSANOW, modes) != 0 && errno == EINTR) {
  }
}

const struct termios *currentModes() { return prompting ? &atPrompt : &betweenPrompts; }

// Writes what a signal handler has to say without waiting for the terminal.
// Where it holds its output (Ctrl-S), a run that ends lets it go first, as
// turning flow control off does, so that the user's shell is not held
// either; a stop leaves it unsaid.
void sayWithoutWaiting(const char *text, bool ending) {
  if (withoutWaiting < 0 || write(withoutWaiting, text, strlen(text)) >= 0 || errno != EAGAIN || !ending)
    return;
  struct termios flowing = users;
  flowing.c_iflag &= ~static_cast<tcflag_t>(IXON);
  setModes(&flowing);
  sayWithoutWaiting(text, false);
}

// A signal that ends the run, or Ctrl-Z: the user's modes, with nothing
// waiting for the terminal, on a fresh line past the one being typed, for what
// the job's shell says next; then the signal's default action, and after a
// stop the shell's modes of the moment. It is caught only once the terminal is known.
void leaveOnSignal(int number) {
  int saved = errno;
  bool ending = number != SIGTSTP;
  sayWithoutWaiting(prompting ? "\r\n\x1b[J" : "\r\n", ending);
  if (pasteMarksOn) sayWithoutWaiting(PASTE_MARKS_OFF, ending);
  pasteMarksOn = 0;
  setModes(&users);
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);  // the run ends here, or is stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &only, nullptr);
  signal(number, leaveOnSignal);
  setModes(currentModes());
  errno = saved;
}

// Installs handler for number; with unlessSet, only where the signal is
// neither ignored (nohup) nor already caught. The calls it interrupts resume,
// so a write to a terminal whose output is held goes on waiting and loses nothing.
void catchSignal(int number, void (*handler)(int), bool unlessSet) {
  if (number == 0) return;  // a signal the system lacks (windowChangeSignal)
  struct sigaction now = {};
  if (unlessSet && (sigaction(number, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

// Whether TERM names a terminal that marks pastes when asked to.
bool marksPastes(const char *term) {
  if (term == nullptr) return false;
  static const char *const families[] = {"xterm",   "screen",  "tmux",    "rxvt", "alacritty",
                                         "kitty",   "foot",    "st",      "vte",  "gnome",
                                         "konsole", "wezterm", "contour", "iterm"};
  for (const char *family : families) {
    size_t length = strlen(family);
    // "xterm", "xterm-256color", "screen.xterm-256color", "iterm2"; the NUL ends the set of marks too
    if (strncmp(term, family, length) == 0 && strchr("-.0123456789", term[length]) != nullptr) return true;
  }
  return false;
}

// ---- The flags that SIGINT, SIGCONT and SIGWINCH set ---------------------------

volatile sig_atomic_t interrupted = -1;  // Ctrl-C: the bytes waiting on the terminal then; -1: none came
volatile sig_atomic_t resumed = 0;       // SIGCONT: back in the foreground after Ctrl-Z
volatile sig_atomic_t resized = 0;       // SIGWINCH
int resizeSignal = 0;                    // SIGWINCH where the system has it
int wakes[2] = {-1, -1};                 // a pipe that each signal writes a byte into

void noteSignal(int number) {
  int saved = errno;
  writeAll(wakes[1], std::string_view("", 1));  // a full pipe already wakes
  errno = saved;
  if (number == SIGINT) {
    int waiting = inputBytesWaiting(STDIN_FILENO);
    interrupted = waiting > 0 ? waiting : 0;
  }
  if (number == SIGCONT) resumed = 1;
  if (number == resizeSignal) resized = 1;
}

// Whether flag was set, now cleared.
bool take(volatile sig_atomic_t &flag) {
  bool noted = flag != 0;
  flag = 0;
  return noted;
}

}  // namespace

void useEditorModes(int fd) {
  if (pipe(wakes) == 0) {
    for (int end : wakes) {
      fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
      fcntl(end, F_SETFD, FD_CLOEXEC);
    }
  }
  resizeSignal = windowChangeSignal();
  for (int number : {SIGINT, SIGCONT, resizeSignal}) catchSignal(number, noteSignal, false);
  if (terminal >= 0 || tcgetattr(fd, &users) != 0) return;
  terminal = fd;
  const char *name = ttyname(fd);
  if (name != nullptr) withoutWaiting = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // No line editing nor echo by the terminal (a Ctrl-D stays a Ctrl-D), and
  // its signals (Ctrl-C, Ctrl-Z, Ctrl-\) leave what was typed ahead in place.
  betweenPrompts = users;
  betweenPrompts.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  betweenPrompts.c_lflag |= NOFLSH;
  betweenPrompts.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);  // Enter is CR, Ctrl-J LF, as sent
  betweenPrompts.c_cc[VMIN] = 1;
  betweenPrompts.c_cc[VTIME] = 0;
  atPrompt = betweenPrompts;  // every key the editor's, in the order typed
  atPrompt.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  atexit(giveTerminalBack);
  for (int number : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGTSTP}) catchSignal(number, leaveOnSignal, true);
  pasteMarksUsed = marksPastes(getenv("TERM"));
  setModes(&betweenPrompts);
}

void usePromptModes(bool atPromptNow) {
  if (terminal < 0) return;
  prompting = atPromptNow;
  setModes(currentModes());
  if (atPromptNow && pasteMarksUsed && !pasteMarksOn) {
    fflush(stdout);
    writeAll(terminal, PASTE_MARKS_ON);
    pasteMarksOn = 1;
  }
}

void giveTerminalBack() {
  if (terminal < 0) return;
  if (pasteMarksOn) writeAll(terminal, PASTE_MARKS_OFF);
  pasteMarksOn = 0;
  setModes(&users);
}

void takeTerminalBack() {
  pasteMarksOn = 0;  // asked again at a prompt: a job's shell may have turned them off
  usePromptModes(prompting != 0);
}

int waitToRead(int fd, int timeout) {
  struct pollfd waits[2] = {{fd, POLLIN, 0}, {wakes[0], POLLIN, 0}};
  int ready = poll(waits, wakes[0] >= 0 ? 2 : 1, timeout);
  if (ready == 0 || (ready > 0 && waits[0].revents != 0) || (ready < 0 && errno != EINTR)) return ready;
  char drained[64];
  while (wakes[0] >= 0 && read(wakes[0], drained, sizeof drained) > 0) {
  }
  errno = EINTR;
  return -1;
}

long takeInterrupt() {
  long typedBefore = interrupted;
  if (typedBefore >= 0) interrupted = -1;  // cleared only when one came: a look alone never races a Ctrl-C
  return typedBefore;
}

bool outputInterrupted() {
  if (interrupted < 0) return false;
  static_cast<void>(tcflush(STDOUT_FILENO, TCOFLUSH));
  return true;
}

bool takeResume() { return take(resumed); }

bool takeResize() { return take(resized); }
