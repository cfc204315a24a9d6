// The flags that SIGINT and SIGCONT set at a terminal.
#include "interrupt.h"

#include <signal.h>

namespace {

volatile sig_atomic_t interrupted = 0;  // Ctrl-C
volatile sig_atomic_t resumed = 0;      // SIGCONT: back in the foreground after Ctrl-Z

void noteSignal(int number) { (number == SIGINT ? interrupted : resumed) = 1; }

}  // namespace

void catchSignals(bool endingReads) {
  struct sigaction action = {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = endingReads ? 0 : SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGCONT, &action, nullptr);
}

bool interruptRequested() { return interrupted != 0; }

void forgetInterrupt() { interrupted = 0; }

bool resumeNoted() { return resumed != 0; }

void forgetResume() { resumed = 0; }
