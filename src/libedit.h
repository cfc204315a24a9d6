// SPDX-License-Identifier: MIT
// libedit's readline-compatible interface, as far as this program uses it.
// The program declares it itself and opens the library at run time, at a
// terminal only: building needs no libedit header, and a piped run never
// loads it. tests/portability checks these declarations against libedit's
// own header where that is installed.
#ifndef LIBEDIT_H
#define LIBEDIT_H

#include <cstdio>

namespace libedit {

using Command = int(int, int);         // rl_command_func_t
using GetCharacter = int (*)(FILE *);  // rl_getc_function

using Readline = char *(const char *);
using NoArguments = void();
using IntResult = int();
using TakesString = int(const char *);
using TakesInt = void(int);
using AddCommand = int(const char *, Command *, int);

// Every function used, with its type.
#define LIBEDIT_FUNCTIONS(X)               \
  X(readline, Readline)                    \
  X(rl_initialize, IntResult)              \
  X(rl_parse_and_bind, TakesString)        \
  X(rl_add_defun, AddCommand)              \
  X(rl_forced_update_display, NoArguments) \
  X(rl_resize_terminal, NoArguments)       \
  X(add_history, TakesString)              \
  X(stifle_history, TakesInt)

// Every variable used, with its type; the program reaches them through their
// addresses.
#define LIBEDIT_VARIABLES(X)        \
  X(rl_readline_name, const char *) \
  X(rl_instream, FILE *)            \
  X(rl_outstream, FILE *)           \
  X(rl_catch_signals, int)          \
  X(rl_getc_function, GetCharacter) \
  X(rl_line_buffer, char *)         \
  X(rl_point, int)                  \
  X(rl_end, int)

// The opened library: a pointer to each function, and the address of each
// variable, under libedit's own names.
struct Library {
#define LIBEDIT_FIELD(name, type) type *name;
  LIBEDIT_FUNCTIONS(LIBEDIT_FIELD)
  LIBEDIT_VARIABLES(LIBEDIT_FIELD)
#undef LIBEDIT_FIELD
};

// Opens the system's libedit and finds every name above in it. Returns NULL,
// after one warning on standard error that says why, when it cannot: the
// terminal then gets plain lines. Opened once; later calls give the same.
const Library *open();

}  // namespace libedit

#endif
