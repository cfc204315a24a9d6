// SPDX-License-Identifier: MIT
// The tree floor of W1: W1's tree operations alone, on values parsed before
// the run, through the program's own tree module (the bst library: its node,
// its bstInsert, bstSearch and bstDelete). What is left of a W1 run when
// reading, splitting, checking and printing cost nothing: a shell can come
// near it, never under it.
//
//   bst-floor-tree OPS-FILE
//   bst-floor-tree OPS-FILE fenced
//                   the same, with a fence between operations: each starts
//                   only when the one before has finished. With nothing
//                   between them, a processor runs ahead into the next
//                   operation while one waits for memory and overlaps their
//                   cache misses; no program that reads its operations a line
//                   at a time gets that overlap, since a line's own work
//                   fills the processor's window, and the fenced floor shows
//                   what it is worth.
//
// OPS-FILE (bench/make_workloads.py writes w1-ops.bin beside w1.txt) holds
// native ints in three sections, each its count and then its values: the
// values inserted, the values searched for, the values deleted, in the order
// of the script. It prints the number of hits and the final size and height,
// so that no operation can be optimized away.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bst.h"

namespace {

// No instruction after it starts before every one before it has finished:
// LFENCE on x86 (dispatch-serializing on the processors of today, as the
// kernels' speculation mitigations set it), elsewhere a full memory fence.
inline void fence() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_lfence();
#else
  std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

// W1's operations in the script's order; the hits of the searches. The bare
// floor is compiled without the fences, so that it runs exactly its calls.
template <bool FENCED>
size_t runOperations(struct node *&tree, const int *inserted, size_t inserts, const int *searched,
                     size_t searches, const int *deleted, size_t deletions) {
  for (size_t i = 0; i < inserts; i++) {
    if (FENCED) fence();
    tree = bstInsert(tree, inserted[i]);
  }
  size_t hits = 0;
  for (size_t i = 0; i < searches; i++) {
    if (FENCED) fence();
    hits += bstSearch(tree, searched[i]);
  }
  for (size_t i = 0; i < deletions; i++) {
    if (FENCED) fence();
    tree = bstDelete(tree, deleted[i]);
  }
  return hits;
}

// The whole file in one malloc block, read before the first operation.
int *readAll(const char *path, size_t *count) {
  FILE *in = fopen(path, "rb");
  if (in == nullptr || fseek(in, 0, SEEK_END) != 0) return nullptr;
  long bytes = ftell(in);
  rewind(in);
  if (bytes < 0) return nullptr;
  *count = static_cast<size_t>(bytes) / sizeof(int);
  int *values = static_cast<int *>(malloc(*count * sizeof(int) + 1));
  if (values == nullptr || fread(values, sizeof(int), *count, in) != *count) return nullptr;
  fclose(in);
  return values;
}

// The next section: its count, then its values. Null when the file ends early.
const int *section(const int *&next, const int *end, size_t *count) {
  if (next == end || *next < 0 || static_cast<size_t>(end - next - 1) < static_cast<size_t>(*next))
    return nullptr;
  *count = static_cast<size_t>(*next);
  const int *values = next + 1;
  next = values + *count;
  return values;
}

}  // namespace

int main(int argc, char **argv) {
  size_t total = 0;
  bool fenced = argc == 3 && strcmp(argv[2], "fenced") == 0;
  bool fits = argc == 2 || fenced;
  const int *all = fits ? readAll(argv[1], &total) : nullptr;
  if (all == nullptr) {
    fprintf(stderr, "usage: %s OPS-FILE [fenced] (a file of bench/make_workloads.py)\n", argv[0]);
    return 2;
  }
  const int *next = all, *end = all + total;
  size_t inserts = 0, searches = 0, deletions = 0;
  const int *inserted = section(next, end, &inserts);
  const int *searched = section(next, end, &searches);
  const int *deleted = section(next, end, &deletions);
  if (inserted == nullptr || searched == nullptr || deleted == nullptr || next != end) {
    fprintf(stderr, "%s: not an operations file\n", argv[1]);
    return 2;
  }
  struct node *tree = nullptr;
  size_t hits = fenced
                    ? runOperations<true>(tree, inserted, inserts, searched, searches, deleted, deletions)
                    : runOperations<false>(tree, inserted, inserts, searched, searches, deleted, deletions);
  printf("hits %zu size %d height %d\n", hits, bstSize(tree), bstHeight(tree));
  bstFree(tree);
  return 0;
}
