// Compiled, never run: the program's own declarations of libedit's
// readline-compatible interface must match libedit's header exactly, name
// for name and type for type.
#include <editline/readline.h>

#include <cstddef>
#include <type_traits>

#include "libedit.h"

// libedit's header names the history entry HIST_ENTRY; the program has its
// own struct of the same layout (checked below).
template <typename Ours>
struct InTheirTerms {
  using type = Ours;
};
template <>
struct InTheirTerms<libedit::HistoryGet> {
  using type = HIST_ENTRY *(int);
};

#define SAME_TYPE(name, ours)                                                        \
  static_assert(std::is_same_v<decltype(::name), InTheirTerms<libedit::ours>::type>, \
                #name " is declared with another type");
#define SAME_VARIABLE_TYPE(name, ours) \
  static_assert(std::is_same_v<decltype(::name), ours>, #name " is declared with another type");
namespace libedit {
LIBEDIT_FUNCTIONS(SAME_TYPE)
}
using namespace libedit;
LIBEDIT_VARIABLES(SAME_VARIABLE_TYPE)

static_assert(sizeof(HIST_ENTRY) == sizeof(libedit::HistEntry));
static_assert(offsetof(HIST_ENTRY, line) == offsetof(libedit::HistEntry, line));
static_assert(offsetof(HIST_ENTRY, data) == offsetof(libedit::HistEntry, data));
static_assert(std::is_same_v<decltype(HIST_ENTRY::line), decltype(libedit::HistEntry::line)>);
static_assert(std::is_same_v<rl_compentry_func_t, libedit::CompletionEntry>);
static_assert(std::is_same_v<rl_completion_func_t, libedit::AttemptedCompletion>);
