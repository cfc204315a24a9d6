// SPDX-License-Identifier: MIT
// The terminal's modes: the user's, as found when the shell started, and the
// editor's, kept from one prompt to the next while commands run, so that keys
// typed meanwhile are neither echoed nor edited by the terminal but wait,
// byte for byte, for the editor. The user's come back whenever the shell
// leaves the editor: at every exit (atexit), on a signal that ends or stops
// the run, and while a child such as the pager runs.
#ifndef TERMINAL_MODES_H
#define TERMINAL_MODES_H

// Notes the modes of the terminal on fd, standard input, as the user's, and
// arranges that they are given back at exit and on SIGTERM, SIGHUP, SIGQUIT,
// SIGABRT (where these end the run) and SIGTSTP. Does nothing when fd is no
// terminal. Called once, before anything changes the modes.
void keepUsersTerminalModes(int fd);

// From now on the terminal stays out of its own line editing and echo between
// prompts (the editor edits at the prompt), and, when pasteMarks, it marks
// pasted text (bracketed paste), from the first prompt on.
void useEditorModes(bool pasteMarks);

// Before each prompt: turns the marking of pastes on, when it is used and off.
void markPastes();

// Gives the user's modes back and turns the marking of pastes off, as for a
// child that uses the terminal; safe in a signal handler.
void giveTerminalBack();

// After such a child: the modes between prompts again (the user's, when the
// editor does not run). The marking of pastes comes back at the next prompt.
void takeTerminalBack();

// Whether TERM names a terminal that marks pastes when asked to.
bool termMarksPastes(const char *term);

#endif
