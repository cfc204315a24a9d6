// SPDX-License-Identifier: MIT
// The flags that SIGINT, SIGCONT and SIGWINCH set at a terminal.
#include "interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"

namespace {

volatile sig_atomic_t interrupted = 0;  // Ctrl-C
volatile sig_atomic_t typedBefore = 0;  // bytes waiting on the terminal at that moment
volatile sig_atomic_t resumed = 0;      // SIGCONT: back in the foreground after Ctrl-Z
volatile sig_atomic_t resized = 0;      // SIGWINCH
int resizeSignal = 0;                   // SIGWINCH where the system has it
int wakes[2] = {-1, -1};                // a pipe that each signal writes a byte into

void noteSignal(int number) {
  int saved = errno;
  if (wakes[1] >= 0) {
    ssize_t written = write(wakes[1], "", 1);  // a full pipe already wakes
    static_cast<void>(written);
  }
  errno = saved;
  if (number == SIGINT) {
    int waiting = inputBytesWaiting(STDIN_FILENO);
    typedBefore = waiting > 0 ? waiting : 0;
    interrupted = 1;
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

void catchSignals() {
  if (pipe(wakes) == 0) {
    for (int end : wakes) {
      fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
      fcntl(end, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction action = {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGCONT, &action, nullptr);
  resizeSignal = windowChangeSignal();
  if (resizeSignal != 0) sigaction(resizeSignal, &action, nullptr);
}

int signalWakes() { return wakes[0]; }

void takeSignalWakes() {
  char drained[64];
  while (wakes[0] >= 0 && read(wakes[0], drained, sizeof drained) > 0) {
  }
}

bool interruptRequested() { return interrupted != 0; }

size_t forgetInterrupt() {
  size_t typed = static_cast<size_t>(typedBefore);
  interrupted = 0;
  typedBefore = 0;
  return typed;
}

bool outputInterrupted() {
  if (interrupted == 0) return false;
  static_cast<void>(tcflush(STDOUT_FILENO, TCOFLUSH));
  return true;
}

bool takeResume() { return take(resumed); }

bool takeResize() { return take(resized); }
