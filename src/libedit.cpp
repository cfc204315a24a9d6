// SPDX-License-Identifier: MIT
// Opening libedit at run time, from the names the platform knows for it.
#include "libedit.h"

#include <dlfcn.h>

#include "platform.h"

namespace libedit {
namespace {

// Pointer is deduced from the slot, so one template fills both the function pointers and the
// addresses of variables.
template <typename Pointer>
bool find(void *library, const char *name, Pointer *slot) {
  *slot = reinterpret_cast<Pointer>(dlsym(library, name));
  return *slot != nullptr;
}

Library library = {};

}  // namespace

const Library *open() {
  static bool tried = false;
  static bool found = false;
  if (tried) return found ? &library : nullptr;
  // Set before the attempt, so that a failure is remembered too: later calls return NULL without a
  // second warning.
  tried = true;
  void *handle = nullptr;
  const char *const *names = libeditLibraryNames();
  for (size_t i = 0; handle == nullptr && names[i] != nullptr; i++)
    handle = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    fprintf(stderr, "warning: no line editing: cannot open libedit (%s); apt-get install libedit2\n",
            names[0]);
    return nullptr;
  }
  found = true;
// The && ends the lookups at the first name missing, so dlerror below still tells of that one.
#define LIBEDIT_FIND(name, type) found = found && find(handle, #name, &library.name);
  LIBEDIT_FUNCTIONS(LIBEDIT_FIND)
  LIBEDIT_VARIABLES(LIBEDIT_FIND)
#undef LIBEDIT_FIND
  if (!found) {
    const char *cause = dlerror();
    fprintf(stderr, "warning: no line editing: %s\n", cause != nullptr ? cause : "libedit lacks a function");
    // Slots filled before the failure may no longer be valid; found is false, so no call hands
    // them out.
    dlclose(handle);
  }
  return found ? &library : nullptr;
}

}  // namespace libedit
