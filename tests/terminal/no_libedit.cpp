// SPDX-License-Identifier: MIT
// A preloadable shim under which libedit cannot be opened, as on a system
// without it: the shell must then read plain lines at a terminal.
#include <dlfcn.h>

#include <cstring>

extern "C" void *dlopen(const char *file, int mode) {
  if (file != nullptr && strstr(file, "libedit") != nullptr) return nullptr;
  using Open = void *(const char *, int);
  static Open *systemOpen = reinterpret_cast<Open *>(dlsym(RTLD_NEXT, "dlopen"));
  return systemOpen(file, mode);
}
