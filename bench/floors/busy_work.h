// SPDX-License-Identifier: MIT
// Busy work for the paced output floor, which stands in for the shell's own
// work between two blocks of answers: steps of a linear congruential
// generator, each depending on the last, so that the compiler can drop none.
// bst-floor-write calibrates steps against time and spends them with this
// very loop.
#ifndef BST_BENCH_BUSY_WORK_H
#define BST_BENCH_BUSY_WORK_H

static volatile unsigned long busyWorkResult;

static inline void busyWork(long steps) {
  unsigned long x = busyWorkResult;
  for (long i = 0; i < steps; i++) x = x * 6364136223846793005UL + 1442695040888963407UL;
  busyWorkResult = x;
}

#endif
