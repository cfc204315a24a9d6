// SPDX-License-Identifier: MIT
// A drawing at a terminal: one that does not fit the window goes through a
// pager that can scroll, as other terminal programs do with output that does
// not fit; one that fits is written as anywhere else.
#ifndef PAGER_H
#define PAGER_H

struct node;
struct BstDrawing;

// Draws tree on standard output, a terminal, or streams it row by row into
// the pager when it is wider than the window or needs all of its rows (the
// prompt takes the line after it). The pager is BST_TESTER_PAGER, else PAGER,
// else less; LESS, when not set, is given to it as "-SX": long rows cut, not
// folded, and the drawing left on the screen after quitting. No paging when
// the setting is empty, TERM is unset or "dumb", the window size is
// unknown, or keys typed or pasted ahead wait (they would be the pager's). A pager that cannot be started
// leaves the drawing written directly; one that ran is never followed by a second copy. Ctrl-C while the
// pager runs is the pager's; at other times it stops the drawing at once, before its next row. The pager gets
// the terminal in the user's modes, and the shell takes it back after, however the pager ended. The tree is
// never changed.
void showBstAtTerminal(struct node *tree);

// Whether TERM names a terminal that shows more than plain text: set, not
// empty and not "dumb". Without one there is no pager, nor marks.
bool terminalShowsMoreThanText();

// Whether the window's size is known and drawing fits it: as wide as the
// window at most, and short enough to leave a line for the prompt after it.
bool drawingFitsTheWindow(const struct BstDrawing *drawing);

#endif
