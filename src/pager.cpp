// A drawing at a terminal, through a pager when it is wider than the window.
#include "pager.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bst.h"
#include "interrupt.h"
#include "platform.h"

namespace {

// The pager for a drawing wider than the window: BST_TESTER_PAGER, else
// PAGER, else less with long lines cut rather than folded, so that it
// scrolls sideways. NULL when the one that is set is empty: no paging.
const char *choosePager() {
  const char *pager = getenv("BST_TESTER_PAGER");
  if (pager == NULL) pager = getenv("PAGER");
  if (pager == NULL) pager = "less -S";
  return pager[0] != '\0' ? pager : NULL;
}

// The length of the longest line of the drawing.
size_t widestRow(const char *drawing, size_t size) {
  size_t widest = 0;
  for (const char *row = drawing, *end = drawing + size; row < end;) {
    const char *newline = static_cast<const char *>(memchr(row, '\n', static_cast<size_t>(end - row)));
    const char *rowEnd = newline != NULL ? newline : end;
    widest = std::max(widest, static_cast<size_t>(rowEnd - row));
    row = rowEnd + 1;
  }
  return widest;
}

// Writes a drawing held in memory to standard output a row at a time, so
// that Ctrl-C stops it at a row's end, as it stops one drawn directly.
void showRows(const char *drawing, size_t size) {
  for (const char *row = drawing, *end = drawing + size; row < end && !interruptRequested();) {
    const char *newline = static_cast<const char *>(memchr(row, '\n', static_cast<size_t>(end - row)));
    const char *rowEnd = newline != NULL ? newline + 1 : end;
    fwrite(row, 1, static_cast<size_t>(rowEnd - row), stdout);
    row = rowEnd;
  }
}

// Hands the drawing to the pager and waits for it to end. Returns false when
// the pager could not be started, so that nothing was shown. A pager that
// quits before reading everything must not end the run through SIGPIPE.
bool showThroughPager(const char *pager, const char *drawing, size_t size) {
  fflush(stdout);
  FILE *pipe = popen(pager, "w");
  if (pipe == NULL) return false;
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);
  fwrite(drawing, 1, size, pipe);
  int status = pclose(pipe);
  sigaction(SIGPIPE, &previous, NULL);
  forgetInterrupt();  // a Ctrl-C typed in the pager was the pager's
  // The shell says 127 when it finds no such command, 126 when it cannot run it.
  return status != -1 && !(WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127));
}

}  // namespace

// Drawn into memory first to learn its width, unless there is no window size
// or no pager to choose.
void showBstAtTerminal(struct node *tree) {
  const char *pager = choosePager();
  int columns = terminalColumns(STDOUT_FILENO);
  char *drawing = NULL;
  size_t size = 0;
  FILE *memory = tree != NULL && pager != NULL && columns > 0 ? open_memstream(&drawing, &size) : NULL;
  if (memory == NULL) {
    bstShow(tree);
    return;
  }
  doBstPrint(tree, memory);
  bool drawn = fclose(memory) == 0;
  if (!drawn) {  // out of memory: drawn directly, as anywhere else
    bstShow(tree);
  } else if (!interruptRequested()) {
    if (widestRow(drawing, size) <= static_cast<size_t>(columns) || !showThroughPager(pager, drawing, size)) {
      showRows(drawing, size);
    }
  }
  free(drawing);
}
