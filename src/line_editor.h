// SPDX-License-Identifier: MIT
// The shell at a terminal: a line editor of its own, a history kept across
// runs and Tab completion, and a Ctrl-C that drops the line being typed or
// cuts a long output short instead of ending the run. The shell starts it
// only when standard input and standard output are both terminals.
#ifndef LINE_EDITOR_H
#define LINE_EDITOR_H

#include <cstddef>

struct node;

// Starts the editor. From then on the shell's line input (line_input.h)
// gets the lines the editor collects behind the prompt it is handed, each
// with a newline, byte for byte as typed or pasted; a line longer than one
// read (LONGEST_LINE) is answered with an error line instead, and not
// handed over. Ctrl-C, SIGCONT and SIGWINCH only set flags (interrupt.h).
// The history is loaded from its file, and every line with words is saved
// to it. Tab completes the count words of commandWords at the start of a
// line, and after "-" or "f" the values of the tree that *tree is when Tab
// is pressed. The terminal's modes are kept first (terminal_modes.h).
void startLineEditor(const char *const *commandWords, size_t count, struct node *const *tree);

// Whether keys typed or pasted ahead wait to be read: then a drawing is not
// paged, so that they reach the shell rather than a pager.
bool typedAheadWaits();

// text as the shell is to write it: at a terminal, with every byte the
// terminal could take as a command in its visible form (visible_text.h), a
// newline at its end kept; anywhere else, text itself. The text returned
// lasts until the next call.
const char *terminalForm(const char *text);

#endif
