// A drawing at a terminal: one wider than the window goes through a pager
// that can scroll sideways, as other terminal programs do with output that
// does not fit; one that fits is written as anywhere else.
#ifndef PAGER_H
#define PAGER_H

struct node;

// Draws tree on standard output, a terminal, or through the pager when its
// widest row is wider than the window: BST_TESTER_PAGER, else PAGER, else
// "less -S" (set to the empty string, no paging). Without a window size, or
// when the pager cannot be started, the drawing is written directly. Ctrl-C
// stops it at a row's end.
void showBstAtTerminal(struct node *tree);

#endif
