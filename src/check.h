// SPDX-License-Identifier: MIT
// The check: scripts run through this program and through another one that
// speaks the same commands, compared answer by answer (what each prints
// after a prompt, up to the next; the banner first). A script that differs
// is shrunk, and its report shows the command where they part, both
// answers, both trees and the known wrong rule the other side follows.
//
//   bst-tester --check [OPTIONS] -- PROGRAM [ARG...]
//   bst-tester --check [OPTIONS] --tree LIBRARY.so
//
// Both sides run as child processes driven alike, this program's own as the
// same binary without options; with --tree the other side is this binary on
// the library, and both write their tree's shape after every command.
#ifndef CHECK_H
#define CHECK_H

#include <cstring>

// True when "--check" comes before any "--". Inline: every run asks, and a
// run that is no check then never reaches the check's code.
inline bool checkAsked(int argc, char **argv) {
  for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) {
    if (strcmp(argv[i], "--check") == 0) return true;
  }
  return false;
}

// Runs the check that argv asks for. Returns the exit status: 0 when every
// script agrees, 1 when any differs, 2 when the check cannot run (one line
// on standard error says why).
int runCheck(int argc, char **argv);

// The lines --help adds.
extern const char CHECK_USAGE[];

#endif
