// SPDX-License-Identifier: MIT
// The floor of writing a saved output: the file loaded into memory first,
// then written to standard output, a given number of bytes per write. Where
// the system has MAP_POPULATE, loading maps the file's cached pages in at
// once (a few ms for 100 MB, where reading it into fresh memory takes ten
// times as long and varies with it, which the load-only run has to take
// away); elsewhere it reads the file into memory.
//
//   bst-floor-write FILE block BYTES  load FILE, then write it in writes of
//                                     BYTES each (the last one shorter)
//   bst-floor-write FILE block BYTES pace STEPS
//                                     the same, each write after STEPS steps
//                                     of busy work: a program whose output
//                                     comes at a pace, so that its reader
//                                     waits between writes, as the shell's
//                                     does while its answers are being made
//   bst-floor-write calibrate MICROSECONDS
//                                     prints the number of steps that take
//                                     MICROSECONDS now
//
// The pace is work, not time: when the machine slows down, the busy work
// slows with it, as the shell's own work does.
//   bst-floor-write FILE load-only    load FILE and write nothing: the part
//                                     of a run to take away
#define _DEFAULT_SOURCE  // MAP_POPULATE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "busy_work.h"

static long stepsPerWrite = 0;  // the pace: 0 writes at once

static double processorSeconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// Prints how many steps of work take the given time, from a run of a fifth
// of a second.
static int calibrate(double microseconds) {
  long steps = 1 << 20, done = 0;
  double start = processorSeconds();
  while (processorSeconds() - start < 0.2) {
    busyWork(steps);
    done += steps;
    steps *= 2;
  }
  double secondsPerStep = (processorSeconds() - start) / (double)done;
  printf("%ld\n", (long)(microseconds * 1e-6 / secondsPerStep));
  return 0;
}

// Writes size bytes in writes of at most block bytes.
static int writeAll(const char *bytes, size_t size, size_t block) {
  for (size_t done = 0; done < size;) {
    size_t chunk = block < size - done ? block : size - done;
    busyWork(stepsPerWrite);
    ssize_t put = write(STDOUT_FILENO, bytes + done, chunk);
    if (put <= 0) return 1;
    done += (size_t)put;
  }
  return 0;
}

static int usage(const char *name) {
  fprintf(stderr, "usage: %s {FILE block BYTES [pace STEPS]|FILE load-only|calibrate MICROSECONDS}\n", name);
  return 2;
}

int main(int argc, char **argv) {
  size_t block = 0;  // stays 0 for load-only
  if ((argc == 4 || (argc == 6 && strcmp(argv[4], "pace") == 0)) && strcmp(argv[2], "block") == 0) {
    char *end = NULL;
    long bytes = strtol(argv[3], &end, 10);
    if (*end != '\0' || bytes <= 0) return usage(argv[0]);
    block = (size_t)bytes;
    if (argc == 6) {
      stepsPerWrite = strtol(argv[5], &end, 10);
      if (*end != '\0' || stepsPerWrite < 0) return usage(argv[0]);
    }
  } else if (argc == 3 && strcmp(argv[1], "calibrate") == 0) {
    char *end = NULL;
    double microseconds = strtod(argv[2], &end);
    if (*end != '\0' || !(microseconds > 0)) return usage(argv[0]);
    return calibrate(microseconds);
  } else if (argc != 3 || strcmp(argv[2], "load-only") != 0) {
    return usage(argv[0]);
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    perror(argv[1]);
    return 1;
  }
  size_t size = (size_t)info.st_size;
  const char *bytes = NULL;
#ifdef MAP_POPULATE
  if (size > 0) {
    void *map = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) bytes = map;
  }
#endif
  if (bytes == NULL) {
    char *copy = malloc(size + 1);
    if (copy == NULL) return 1;
    for (size_t done = 0; done < size;) {
      ssize_t got = read(fd, copy + done, size - done);
      if (got <= 0) {
        perror(argv[1]);
        return 1;
      }
      done += (size_t)got;
    }
    bytes = copy;
  }
  close(fd);
  if (block == 0) return 0;  // load-only
  return writeAll(bytes, size, block);
}
