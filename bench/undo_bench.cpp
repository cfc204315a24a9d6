// SPDX-License-Identifier: MIT
// Teaching mode's undo on a large tree: the time of one u after a delete,
// and the peak memory after many changes against the tree's own.
//
//   undo_bench [nodes] [changes]    (default 1000000 and 10000)
//
// A tree of `nodes` random values is built by plain insertion. Then, as the
// shell does in teaching mode, each change is planned and recorded before
// the tree operation runs: `changes` changes, deletes and inserts in turn,
// each kept for undo. The memory figures are peak resident sizes
// (getrusage); the times are this process's CPU time.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "bst.h"
#include "bst_trace.h"
#include "undo.h"

namespace {

long peakKiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double cpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void recordedDelete(struct node **tree, int value) {
  undoRecordDelete(bstPlanDelete(*tree, value), value);
  *tree = bstDelete(*tree, value);
}

void recordedInsert(struct node **tree, int value) {
  undoRecordInsert(value, bstSearchPath(*tree, value).found, true);
  *tree = bstInsert(*tree, value);
}

}  // namespace

int main(int argc, char **argv) {
  int nodes = argc > 1 ? atoi(argv[1]) : 1000000;
  int changes = argc > 2 ? atoi(argv[2]) : 10000;
  std::mt19937 random(23);
  std::vector<int> values(static_cast<size_t>(nodes));
  for (int i = 0; i < nodes; i++) values[static_cast<size_t>(i)] = 2 * i;  // odd values are free to insert
  std::shuffle(values.begin(), values.end(), random);

  long before = peakKiB();
  struct node *tree = nullptr;
  for (int value : values) tree = bstInsert(tree, value);
  long treeKiB = peakKiB() - before;
  values.clear();
  values.shrink_to_fit();

  // u after a delete, timed alone, many times over.
  std::uniform_int_distribution<int> anyHeld(0, nodes - 1);
  std::vector<double> undoTimes;
  for (int round = 0; round < 1000; round++) {
    recordedDelete(&tree, 2 * anyHeld(random));
    ChangeSummary summary;
    double start = cpuSeconds();
    undoLast(&tree, &summary);
    undoTimes.push_back(cpuSeconds() - start);
  }
  undoForgetAll();
  std::sort(undoTimes.begin(), undoTimes.end());

  for (int i = 0; i < changes; i++) {
    if (i % 2 == 0) {
      recordedDelete(&tree, 2 * anyHeld(random));
    } else {
      recordedInsert(&tree, 2 * anyHeld(random) + 1);
    }
  }
  long afterKiB = peakKiB() - before;

  printf("tree of %d nodes: %ld KiB\n", nodes, treeKiB);
  printf("u after a delete: median %.1f us, slowest of 1000 %.1f us (CPU time)\n", undoTimes[500] * 1e6,
         undoTimes.back() * 1e6);
  printf("peak after %d changes kept for undo: %ld KiB, %.2f times the tree's own\n", changes, afterKiB,
         static_cast<double>(afterKiB) / static_cast<double>(treeKiB));
  undoForgetAll();
  bstFree(tree);
  return afterKiB <= 2 * treeKiB ? 0 : 1;
}
