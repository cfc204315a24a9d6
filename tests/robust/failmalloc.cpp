// SPDX-License-Identifier: MIT
// A preloadable allocator shim under which memory runs out at a chosen
// allocation, so that the shell's out-of-memory paths run for real:
//
//   LD_PRELOAD=libfailmalloc.so FAILMALLOC_KIND=c FAILMALLOC_NTH=40 bst-tester
//
// Allocations are counted by kind from start-up: "c" is malloc, calloc and
// realloc (the C library's own strndup among their callers), "new" is
// operator new, "all" both together. The FAILMALLOC_NTH-th allocation of
// FAILMALLOC_KIND fails, and so does every later one of that kind, as when
// memory has really run out; the other kind never fails. Without
// FAILMALLOC_NTH nothing fails. With FAILMALLOC_AFTER_INPUT=1 counting
// starts at the first read(2) of standard input: what a program does to
// start up (a library it opens, say) is left alone.
//
// A failing malloc, calloc or realloc returns NULL (realloc leaves the block
// alone); a failing operator new calls the new-handler or throws
// std::bad_alloc. Everything else goes to the C library's allocator.
//
// Once the program's own run is over nothing fails any more, so that it ends
// the way the program ended it: after a failed assertion the C library
// formats its report on the heap (without memory it prints a bare
// "Unexpected error." instead), and at exit a coverage build's counter
// writer allocates, and crashes when it cannot. With FAILMALLOC_AT_EXIT=1
// allocations go on failing to the end, as when memory has really run out:
// what runs at exit must cope.
#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
}

namespace {

enum Kind { kNone, kC, kNew, kAll };

struct Settings {
  bool loaded = false;
  Kind kind = kNone;
  unsigned long nth = 0;
  unsigned long counted = 0;
  bool over = false;     // the program's run is over: an assertion failed, or it is exiting
  bool atExit = false;   // failures go on once it is over
  bool counting = true;  // false until standard input is first read, with FAILMALLOC_AFTER_INPUT
};

Settings settings;

// Read at the first allocation; getenv and strtoul allocate nothing.
void load() {
  settings.loaded = true;
  const char *nth = getenv("FAILMALLOC_NTH");
  const char *kind = getenv("FAILMALLOC_KIND");
  if (nth == nullptr || kind == nullptr) return;
  settings.nth = strtoul(nth, nullptr, 10);
  const char *atExit = getenv("FAILMALLOC_AT_EXIT");
  settings.atExit = atExit != nullptr && strcmp(atExit, "1") == 0;
  if (strcmp(kind, "c") == 0) settings.kind = kC;
  if (strcmp(kind, "new") == 0) settings.kind = kNew;
  if (strcmp(kind, "all") == 0) settings.kind = kAll;
  const char *afterInput = getenv("FAILMALLOC_AFTER_INPUT");
  settings.counting = afterInput == nullptr || strcmp(afterInput, "1") != 0;
}

bool shouldFail(Kind kind) {
  if (!settings.loaded) load();
  if ((settings.over && !settings.atExit) || settings.nth == 0 || !settings.counting) return false;
  if (kind != settings.kind && settings.kind != kAll) return false;
  return ++settings.counted >= settings.nth;
}

// The C library's own definition of a function this shim wraps.
template <typename Function>
Function *next(const char *name) {
  return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

typedef int Main(int argc, char **argv, char **envp);
typedef int StartMain(Main *main, int argc, char **argv, void (*init)(), void (*fini)(), void (*rtldFini)(),
                      void *stackEnd);
typedef void AssertFail(const char *assertion, const char *file, unsigned int line, const char *function);
typedef void Exit(int status);
typedef ssize_t Read(int fd, void *buffer, size_t size);

Main *programMain = nullptr;

int mainThenOver(int argc, char **argv, char **envp) {
  int status = programMain(argc, argv, envp);
  settings.over = true;
  return status;
}

}  // namespace

extern "C" {

void *malloc(size_t size) { return shouldFail(kC) ? nullptr : __libc_malloc(size); }

void *calloc(size_t count, size_t size) { return shouldFail(kC) ? nullptr : __libc_calloc(count, size); }

void *realloc(void *block, size_t size) { return shouldFail(kC) ? nullptr : __libc_realloc(block, size); }

// The program's main returning ends its run, as exit does.
int __libc_start_main(Main *main, int argc, char **argv, void (*init)(), void (*fini)(), void (*rtldFini)(),
                      void *stackEnd) {
  programMain = main;
  return next<StartMain>("__libc_start_main")(mainThenOver, argc, argv, init, fini, rtldFini, stackEnd);
}

ssize_t read(int fd, void *buffer, size_t size) {
  if (fd == 0) settings.counting = true;
  static Read *systemRead = next<Read>("read");
  return systemRead(fd, buffer, size);
}

void exit(int status) noexcept {
  settings.over = true;
  next<Exit>("exit")(status);
  abort();  // not reached
}

void __assert_fail(const char *assertion, const char *file, unsigned int line,
                   const char *function) noexcept {
  settings.over = true;
  next<AssertFail>("__assert_fail")(assertion, file, line, function);
  abort();  // not reached: the report ends in abort
}

}  // extern "C"

// As the C++ library's own: a failure calls the new-handler, if there is
// one, and tries again; without one it throws.
void *operator new(std::size_t size) {
  for (;;) {
    void *block = shouldFail(kNew) ? nullptr : __libc_malloc(size == 0 ? 1 : size);
    if (block != nullptr) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void *operator new[](std::size_t size) { return operator new(size); }

// The nothrow forms fail alike, whichever way the C++ library's own ones are
// built: through the one above (the new-handler included), with a null
// pointer where it would throw. Every block comes from the C library (malloc
// here, aligned_alloc in the aligned forms left to the C++ library), so the
// C++ library's operator delete, which calls free, releases them all.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
