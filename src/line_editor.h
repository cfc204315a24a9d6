// SPDX-License-Identifier: MIT
// The shell at a terminal: line editing, a history kept across runs and Tab
// completion, through libedit, and a Ctrl-C that drops the line being typed
// or cuts a long output short instead of ending the run. The shell starts it
// only when standard input and standard output are both terminals; where
// libedit cannot be opened, the terminal gets plain lines.
#ifndef LINE_EDITOR_H
#define LINE_EDITOR_H

#include <cstddef>

struct node;

// Starts the editor, where libedit can be opened. From then on the shell's line
// input (line_input.h) gets the lines the editor collects behind the prompt
// it is handed, each with a newline, as typed (the character type comes from
// the locale); a line longer than one read (LONGEST_LINE) is answered with
// an error line instead, and not handed over. Ctrl-C, SIGCONT and
// SIGWINCH only set flags (interrupt.h). The history is loaded from its
// file, and every line with words is saved to it. Tab completes the count
// words of commandWords at the start of a line, and after "-" or "f" the
// values of the tree that *tree is when Tab is pressed. Ctrl-G or Ctrl-C in a
// search gives the line back as it was before Ctrl-R; Ctrl-D ends input on
// an empty line only. From the first prompt on, the terminal stays in the
// editor's modes until the shell leaves it (terminal_modes.h), and a paste
// the terminal marks is text. The terminal's modes are kept first, also
// where libedit cannot be opened.
void startLineEditor(const char *const *commandWords, size_t count, struct node *const *tree);

#endif
