// SPDX-License-Identifier: MIT
// Opening libedit at run time, under the names it has on each kind of system.
#include "libedit.h"

#include <dlfcn.h>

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

// The names under which the system's libedit may be opened, most likely first.
const char *const LIBRARY_NAMES[] = {
#if defined(__APPLE__)
    "libedit.3.dylib", "libedit.dylib",
#endif
    "libedit.so.2",  // Debian, Fedora, Arch and most other Linux systems
    "libedit.so.0",  // NetBSD, OpenBSD
    "libedit.so.8",  // FreeBSD
    "libedit.so",    // wherever only the development link is there
};

}  // namespace

const Library *open() {
  static bool tried = false;
  static bool found = false;
  if (tried) return found ? &library : nullptr;
  tried = true;
  void *handle = nullptr;
  for (const char *name : LIBRARY_NAMES) {
    if (handle == nullptr) handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  }
  if (handle == nullptr) {
    fprintf(stderr, "warning: no line editing: cannot open libedit (%s); apt-get install libedit2\n",
            LIBRARY_NAMES[0]);
    return nullptr;
  }
  found = true;
#define LIBEDIT_FIND(name, type) found = found && find(handle, #name, &library.name);
  LIBEDIT_FUNCTIONS(LIBEDIT_FIND)
  LIBEDIT_VARIABLES(LIBEDIT_FIND)
#undef LIBEDIT_FIND
  if (!found) {
    const char *cause = dlerror();
    fprintf(stderr, "warning: no line editing: %s\n", cause != nullptr ? cause : "libedit lacks a function");
    dlclose(handle);
  }
  return found ? &library : nullptr;
}

}  // namespace libedit
