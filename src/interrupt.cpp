// SPDX-License-Identifier: MIT
// The flags that SIGINT, SIGCONT and SIGWINCH set at a terminal.
#include "interrupt.h"

#include <signal.h>

#include "platform.h"

namespace {

volatile sig_atomic_t interrupted = 0;  // Ctrl-C
volatile sig_atomic_t resumed = 0;      // SIGCONT: back in the foreground after Ctrl-Z
volatile sig_atomic_t resized = 0;      // SIGWINCH
int resizeSignal = 0;                   // SIGWINCH where the system has it

void noteSignal(int number) {
  if (number == SIGINT) interrupted = 1;
  if (number == SIGCONT) resumed = 1;
  if (number == resizeSignal && resizeSignal != 0) resized = 1;
}

}  // namespace

void catchSignals() {
  struct sigaction action = {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGCONT, &action, nullptr);
  resizeSignal = windowChangeSignal();
  if (resizeSignal != 0) sigaction(resizeSignal, &action, nullptr);
}

bool interruptRequested() { return interrupted != 0; }

void forgetInterrupt() { interrupted = 0; }

bool resumeNoted() { return resumed != 0; }

void forgetResume() { resumed = 0; }

bool resizeNoted() { return resized != 0; }

void forgetResize() { resized = 0; }
