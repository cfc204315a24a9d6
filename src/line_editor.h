// SPDX-License-Identifier: MIT
// The shell at a terminal: a line editor of its own, a history kept across
// runs and Tab completion, and a Ctrl-C that drops the line being typed or
// cuts a long output short instead of ending the run. The shell starts it
// only when standard input and standard output are both terminals.
#ifndef LINE_EDITOR_H
#define LINE_EDITOR_H

#include <cstddef>

struct node;

// From now on the shell's line input (line_input.h) gets the lines typed or
// pasted behind its prompt, byte for byte, each with a newline; a line too
// long for one read (LONGEST_LINE) gets an error line instead. Tab completes
// the count commandWords at the start of a line, and after "-" or "f" the
// values of the tree that *tree is when Tab is pressed.
void startLineEditor(const char *const *commandWords, size_t count, struct node *const *tree);

// Whether keys typed or pasted ahead wait to be read: then a drawing is not
// paged, so that they reach the shell rather than a pager.
bool typedAheadWaits();

// text as the shell is to write it: at a terminal, in its visible form
// (line_drawing.h), so that no byte reaches the terminal as a command, a
// newline at its end kept; anywhere else, text itself. It lasts until the
// next call.
const char *terminalForm(const char *text);

#endif
