// SPDX-License-Identifier: MIT
// The terminal's modes: the user's, as found when the shell started, and the
// editor's. At the prompt the editor reads every key itself, Ctrl-C and
// Ctrl-Z among them; while a command runs, keys typed wait unseen, byte for
// byte, and Ctrl-C and Ctrl-Z are signals again, which throw nothing typed
// away. The user's modes come back whenever the shell leaves the editor: at
// every exit (atexit), on a signal that ends or stops the run, and while a
// child such as the pager runs.
#ifndef TERMINAL_MODES_H
#define TERMINAL_MODES_H

// Notes the modes of the terminal on fd, standard input, as the user's and
// puts it in the editor's, with pastes marked at each prompt where TERM
// names a terminal that marks them. The user's modes are given back at exit
// and on SIGTERM, SIGHUP, SIGQUIT, SIGABRT (where these end the run) and
// SIGTSTP; such a signal also ends the line the cursor is on, so that what
// the job's shell says starts a line of its own. Nothing of this waits for
// output the terminal holds (Ctrl-S). Does nothing when fd is no terminal.
// Called once, before anything changes the modes.
void useEditorModes(int fd);

// The modes at the prompt, and between prompts, while a command runs.
void enterPromptModes();
void leavePromptModes();

// Gives the user's modes back and turns the marking of pastes off, as for a
// child that uses the terminal.
void giveTerminalBack();

// After such a child or a stop: the editor's modes of the moment again.
void takeTerminalBack();

#endif
