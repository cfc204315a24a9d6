// SPDX-License-Identifier: MIT
// The floor of one short run of the shell: a plain C program, linked as any
// C program is, that does what no run of the shell can skip. It prints the
// banner and one prompt per line of its input, reading that input to the
// end, and nothing else: no tree, no results.
#include <stdio.h>
#include <string.h>

int main(void) {
  fputs("Interactive BST Tester\nEnter ? to see the list of commands.\n", stdout);
  static char buffer[1 << 16];
  size_t got;
  char last = '\n';
  while ((got = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    for (const char *p = buffer, *end = buffer + got; (p = memchr(p, '\n', (size_t)(end - p))) != NULL; p++) {
      fputs("> ", stdout);
    }
    last = buffer[got - 1];
  }
  if (last != '\n') fputs("> ", stdout);  // a last line without its newline
  return 0;
}
