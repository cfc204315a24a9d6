// A preloadable allocator shim that makes allocations fail from a chosen one on, so that
// the out-of-memory paths of the shell run for real in a child process:
//
//   LD_PRELOAD=libfailmalloc.so FAILMALLOC_NTH=2 FAILMALLOC_SIZE=24 bst-tester
//
// Environment (read at the first allocation):
//   FAILMALLOC_NTH=N       the Nth counted allocation fails (1 is the first),
//                          and so does every later one, as when memory has
//                          really run out; without it nothing ever fails
//   FAILMALLOC_SIZE=S      only requests of exactly S bytes are counted
//   FAILMALLOC_KIND=c|new  only malloc/calloc/realloc (c, which includes the
//                          C library's own strndup) or only operator new (new)
//                          requests are counted; both by default
//   FAILMALLOC_ARM_SIZE=S  counting starts after the first malloc/calloc/
//                          realloc of exactly S bytes, so a script can mark
//                          the point from which allocations are counted (a
//                          word of S - 1 characters on a line of its own)
//   FAILMALLOC_TRACE=PATH  appends one line per allocation to PATH: "c SIZE"
//                          or "new SIZE", then " FAILED" for those that fail
//
// A failing malloc, calloc or realloc returns NULL (realloc leaves the block
// alone); a failing operator new throws std::bad_alloc. Everything else goes
// to the C library's allocator.
#include <fcntl.h>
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

enum Kind { kC = 1, kNew = 2 };

struct Settings {
  bool loaded = false;
  unsigned long nth = 0;  // 0: never fail
  bool bySize = false;
  size_t size = 0;
  int kinds = kC | kNew;
  bool armed = true;
  size_t armSize = 0;
  int traceFd = -1;
  unsigned long counted = 0;
};

Settings settings;

bool readNumber(const char *name, unsigned long *value) {
  const char *text = getenv(name);
  if (text == nullptr || *text == '\0') return false;
  char *end = nullptr;
  *value = strtoul(text, &end, 10);
  return *end == '\0';
}

void load() {
  settings.loaded = true;
  unsigned long number = 0;
  if (readNumber("FAILMALLOC_NTH", &number)) settings.nth = number;
  if (readNumber("FAILMALLOC_SIZE", &number)) {
    settings.bySize = true;
    settings.size = number;
  }
  if (readNumber("FAILMALLOC_ARM_SIZE", &number)) {
    settings.armed = false;
    settings.armSize = number;
  }
  const char *kind = getenv("FAILMALLOC_KIND");
  if (kind != nullptr && strcmp(kind, "c") == 0) settings.kinds = kC;
  if (kind != nullptr && strcmp(kind, "new") == 0) settings.kinds = kNew;
  const char *trace = getenv("FAILMALLOC_TRACE");
  if (trace != nullptr && *trace != '\0') settings.traceFd = open(trace, O_WRONLY | O_CREAT | O_APPEND, 0644);
}

// One trace line, formatted by hand: nothing here may allocate.
void trace(Kind kind, size_t size, bool failed) {
  char line[64];
  size_t length = 0;
  const char *name = kind == kC ? "c " : "new ";
  for (const char *p = name; *p != '\0'; p++) line[length++] = *p;
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  while (count > 0) line[length++] = digits[--count];
  if (failed) {
    for (const char *p = " FAILED"; *p != '\0'; p++) line[length++] = *p;
  }
  line[length++] = '\n';
  ssize_t ignored = write(settings.traceFd, line, length);
  (void)ignored;
}

// Decides whether this request fails, counting it when it matches.
bool shouldFail(Kind kind, size_t size) {
  if (!settings.loaded) load();
  bool fail = false;
  if (settings.armed && settings.nth != 0 && (settings.kinds & kind) != 0 &&
      (!settings.bySize || size == settings.size)) {
    fail = ++settings.counted >= settings.nth;
  }
  if (settings.traceFd >= 0) trace(kind, size, fail);
  if (!settings.armed && kind == kC && size == settings.armSize) settings.armed = true;
  return fail;
}

}  // namespace

extern "C" {

void *malloc(size_t size) { return shouldFail(kC, size) ? nullptr : __libc_malloc(size); }

void *calloc(size_t count, size_t size) {
  return shouldFail(kC, count * size) ? nullptr : __libc_calloc(count, size);
}

void *realloc(void *block, size_t size) {
  return shouldFail(kC, size) ? nullptr : __libc_realloc(block, size);
}

}  // extern "C"

void *operator new(std::size_t size) {
  if (shouldFail(kNew, size)) throw std::bad_alloc();
  void *block = __libc_malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void *operator new[](std::size_t size) { return operator new(size); }
