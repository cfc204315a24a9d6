// bst-interleave: times whole processes, several programs in alternation.
//
//   bst-interleave ROUNDS WARMUP RESULTS.tsv -- LABEL INPUT PROGRAM [ARG]...
//                                            [-- LABEL INPUT PROGRAM [ARG]...]...
//
// Each round runs every command once, each round starting one command later
// than the round before, so the machine's drift falls on all of them alike.
// A command's standard input is the file INPUT; its standard output is a pipe
// that this program drains and throws away. WARMUP rounds run first and are
// not counted. For each command it prints, and appends to RESULTS.tsv (tab
// separated: label, runs, median, fastest and slowest seconds, median peak
// resident KB), the figures of its runs.
//
// The clock starts in the child just before execv, so the fork is not
// counted, and stops when wait4 returns. A real fork, not vfork: Linux
// carries the resident high-water mark of a process's memory before exec
// into its peak, and a forked copy of this small program holds only a few
// pages of its own, where a vfork child would bring this program's whole
// resident set.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_COMMANDS 8

struct command {
  const char *label;
  const char *input;
  char **argv;  // NULL-terminated
  double *seconds;
  long *peakKb;
};

static void fail(const char *what) {
  perror(what);
  exit(2);
}

static double secondsOf(const struct timespec *t) { return (double)t->tv_sec + (double)t->tv_nsec * 1e-9; }

// Runs one command to its end; returns its wall time and stores its peak RSS.
// startSlot is memory shared with the child, which stamps it before execv.
static double runOnce(const struct command *c, struct timespec *startSlot, long *peakKb) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) fail("pipe2");
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    int in = open(c->input, O_RDONLY | O_CLOEXEC);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0) {
      perror(c->input);
      _exit(126);
    }
    clock_gettime(CLOCK_MONOTONIC, startSlot);
    execv(c->argv[0], c->argv);
    perror(c->argv[0]);
    _exit(127);
  }
  close(out[1]);
  static char sink[1 << 16];
  ssize_t got;
  while ((got = read(out[0], sink, sizeof sink)) != 0) {
    if (got < 0) fail("read");
  }
  close(out[0]);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) fail("wait4");
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "bst-interleave: %s (%s < %s) did not exit with status 0 (wait status %d)\n", c->label,
            c->argv[0], c->input, status);
    exit(2);
  }
  *peakKb = usage.ru_maxrss;
  return secondsOf(&end) - secondsOf(startSlot);
}

static int compareDoubles(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static int compareLongs(const void *a, const void *b) {
  long x = *(const long *)a, y = *(const long *)b;
  return (x > y) - (x < y);
}

// Splits argv[first..] at its "--" words into commands, each with an argv of
// its own. Returns their number, or -1 when the words do not fit the usage.
static int parseCommands(int argc, char **argv, int first, struct command *commands) {
  int count = 0;
  int i = first;
  while (i < argc) {
    if (strcmp(argv[i], "--") != 0 || count == MAX_COMMANDS) return -1;
    int begin = i + 1;
    int end = begin;
    while (end < argc && strcmp(argv[end], "--") != 0) end++;
    if (end - begin < 3) return -1;  // LABEL INPUT PROGRAM at least
    struct command *c = &commands[count++];
    c->label = argv[begin];
    c->input = argv[begin + 1];
    int words = end - (begin + 2);
    c->argv = calloc((size_t)words + 1, sizeof *c->argv);
    if (c->argv == NULL) fail("calloc");
    memcpy(c->argv, &argv[begin + 2], (size_t)words * sizeof *c->argv);
    i = end;
  }
  return count;
}

int main(int argc, char **argv) {
  struct command commands[MAX_COMMANDS];
  int rounds = argc > 1 ? atoi(argv[1]) : 0;
  int warmup = argc > 2 ? atoi(argv[2]) : -1;
  int count = argc > 4 ? parseCommands(argc, argv, 4, commands) : -1;
  if (rounds < 1 || warmup < 0 || count < 1) {
    fprintf(stderr, "usage: %s ROUNDS WARMUP RESULTS.tsv -- LABEL INPUT PROGRAM [ARG]... [-- ...]...\n", argv[0]);
    return 2;
  }
  FILE *results = fopen(argv[3], "a");
  if (results == NULL) fail(argv[3]);

  struct timespec *startSlot =
      mmap(NULL, sizeof *startSlot, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (startSlot == MAP_FAILED) fail("mmap");
  for (int k = 0; k < count; k++) {
    commands[k].seconds = calloc((size_t)rounds, sizeof(double));
    commands[k].peakKb = calloc((size_t)rounds, sizeof(long));
    if (commands[k].seconds == NULL || commands[k].peakKb == NULL) fail("calloc");
  }

  for (int r = -warmup; r < rounds; r++) {
    for (int j = 0; j < count; j++) {
      int k = ((r % count) + count + j) % count;
      double seconds;
      long peakKb;
      seconds = runOnce(&commands[k], startSlot, &peakKb);
      if (r >= 0) {
        commands[k].seconds[r] = seconds;
        commands[k].peakKb[r] = peakKb;
      }
    }
  }

  for (int k = 0; k < count; k++) {
    struct command *c = &commands[k];
    qsort(c->seconds, (size_t)rounds, sizeof(double), compareDoubles);
    qsort(c->peakKb, (size_t)rounds, sizeof(long), compareLongs);
    int mid = rounds / 2;
    double median = rounds % 2 ? c->seconds[mid] : (c->seconds[mid - 1] + c->seconds[mid]) / 2;
    long peak = c->peakKb[mid];  // the upper median: whole KB
    printf("  %-28s %4d runs  median %10.6f s  fastest %10.6f s  slowest %10.6f s  peak RSS %7ld KB\n",
           c->label, rounds, median, c->seconds[0], c->seconds[rounds - 1], peak);
    fprintf(results, "%s\t%d\t%.9f\t%.9f\t%.9f\t%ld\n", c->label, rounds, median, c->seconds[0],
            c->seconds[rounds - 1], peak);
  }
  fclose(results);
  return 0;
}
