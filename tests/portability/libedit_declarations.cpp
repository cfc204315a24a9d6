// SPDX-License-Identifier: MIT
// Compiled, never run: the program's own declarations of libedit's
// readline-compatible interface must match libedit's header exactly, name
// for name and type for type.
#include <editline/readline.h>

#include <type_traits>

#include "libedit.h"

#define SAME_TYPE(name, ours) \
  static_assert(std::is_same_v<decltype(::name), libedit::ours>, #name " is declared with another type");
#define SAME_VARIABLE_TYPE(name, ours) \
  static_assert(std::is_same_v<decltype(::name), ours>, #name " is declared with another type");
namespace libedit {
LIBEDIT_FUNCTIONS(SAME_TYPE)
}
using namespace libedit;
LIBEDIT_VARIABLES(SAME_VARIABLE_TYPE)

static_assert(std::is_same_v<rl_command_func_t, libedit::Command>);
