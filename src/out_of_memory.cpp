// SPDX-License-Identifier: MIT
// The one way the program ends when memory runs out.
#include "out_of_memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

void outOfMemory() {
  static bool ending = false;
  if (ending) _exit(1);  // again, from what runs at exit: no exit inside exit
  ending = true;
  fflush(stdout);
  static const char message[] = "error: out of memory\n";
  ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);  // allocates nothing
  static_cast<void>(written);
  exit(1);
}
