// SPDX-License-Identifier: MIT
// bst-interleave: times whole processes, several programs in alternation.
//
//   bst-interleave ROUNDS WARMUP RESULTS.tsv -- LABEL INPUT OUTPUT PROGRAM [ARG]...
//                                            [-- LABEL INPUT OUTPUT PROGRAM [ARG]...]...
//
// Each round runs every command once, each round starting one command later
// than the round before, so the machine's drift falls on all of them alike.
// A command's standard input is the file INPUT; its standard output, OUTPUT:
//   drain   a pipe that this program drains and throws away
//   cat     a pipe read by /bin/cat, whose own output goes to /dev/null: what
//           `PROGRAM < INPUT | cat > /dev/null` does, the clock stopping when
//           both have ended
//   PATH    (a word with a slash) a file, made anew before each run outside
//           the clock (unlinked, not truncated: ext4 starts writing back a
//           file truncated and written again as soon as it is closed); or a
//           device such as /dev/null, opened as it is
// WARMUP rounds run first and are not counted. For each command it prints,
// and appends to RESULTS.tsv (tab separated: label, runs, median, fastest and
// slowest seconds, median peak resident KB, median processor seconds (user
// and system) of the program, then every run's seconds in round order, comma
// separated, so that two commands can be compared round by round), the
// figures of its runs. Wall time less processor time is mostly time spent
// waiting, on a full pipe for instance.
//
// The clock starts in the child just before execv, so the fork is not
// counted, and stops when wait4 returns (for `cat`, when both processes have
// been waited for). The peak is the program's, never cat's. A real fork, not vfork: Linux
// carries the resident high-water mark of a process's memory before exec
// into its peak, and a forked copy of this small program holds only a few
// pages of its own, where a vfork child would bring this program's whole
// resident set.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_COMMANDS 16
#define CAT "/bin/cat"

struct command {
  const char *label;
  const char *input;
  const char *output;  // "drain", "cat" or a path
  char **argv;         // NULL-terminated
  double *seconds;
  double *cpuSeconds;
  long *peakKb;
};

static void fail(const char *what) {
  perror(what);
  exit(2);
}

static double secondsOf(const struct timespec *t) { return (double)t->tv_sec + (double)t->tv_nsec * 1e-9; }

// Starts cat reading from fd, writing to /dev/null. Returns its pid.
static pid_t startCat(int fd) {
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(fd, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0) {
      perror(CAT);
      _exit(126);
    }
    execl(CAT, CAT, (char *)NULL);
    perror(CAT);
    _exit(127);
  }
  return pid;
}

static void waitForCat(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) fail("waitpid");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "bst-interleave: %s did not exit with status 0 (wait status %d)\n", CAT, status);
    exit(2);
  }
}

// Runs one command to its end; returns its wall time and stores its peak RSS.
// startSlot is memory shared with the child, which stamps it before execv.
static double runOnce(const struct command *c, struct timespec *startSlot, long *peakKb, double *cpuSeconds) {
  bool drain = strcmp(c->output, "drain") == 0;
  bool toCat = strcmp(c->output, "cat") == 0;
  int out[2];
  pid_t reader = -1;
  if (drain || toCat) {
    if (pipe2(out, O_CLOEXEC) != 0) fail("pipe2");
    if (toCat) reader = startCat(out[0]);
  } else {
    out[0] = -1;
    struct stat info;
    if (stat(c->output, &info) == 0 && S_ISREG(info.st_mode) && unlink(c->output) != 0) fail(c->output);
    out[1] = open(c->output, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (out[1] < 0) fail(c->output);
  }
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
  if (drain) {
    static char sink[1 << 16];
    ssize_t got;
    while ((got = read(out[0], sink, sizeof sink)) != 0) {
      if (got < 0) fail("read");
    }
  }
  if (out[0] >= 0) close(out[0]);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) fail("wait4");
  if (toCat) waitForCat(reader);
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "bst-interleave: %s (%s < %s) did not exit with status 0 (wait status %d)\n", c->label,
            c->argv[0], c->input, status);
    exit(2);
  }
  *peakKb = usage.ru_maxrss;
  *cpuSeconds = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
                (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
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
    if (end - begin < 4) return -1;  // LABEL INPUT OUTPUT PROGRAM at least
    struct command *c = &commands[count++];
    c->label = argv[begin];
    c->input = argv[begin + 1];
    c->output = argv[begin + 2];
    if (strcmp(c->output, "drain") != 0 && strcmp(c->output, "cat") != 0 && strchr(c->output, '/') == NULL)
      return -1;
    int words = end - (begin + 3);
    c->argv = calloc((size_t)words + 1, sizeof *c->argv);
    if (c->argv == NULL) fail("calloc");
    memcpy(c->argv, &argv[begin + 3], (size_t)words * sizeof *c->argv);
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
    fprintf(stderr,
            "usage: %s ROUNDS WARMUP RESULTS.tsv -- LABEL INPUT OUTPUT PROGRAM [ARG]... [-- ...]...\n",
            argv[0]);
    return 2;
  }
  FILE *results = fopen(argv[3], "a");
  if (results == NULL) fail(argv[3]);

  struct timespec *startSlot =
      mmap(NULL, sizeof *startSlot, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (startSlot == MAP_FAILED) fail("mmap");
  for (int k = 0; k < count; k++) {
    commands[k].seconds = calloc((size_t)rounds, sizeof(double));
    commands[k].cpuSeconds = calloc((size_t)rounds, sizeof(double));
    commands[k].peakKb = calloc((size_t)rounds, sizeof(long));
    if (commands[k].seconds == NULL || commands[k].cpuSeconds == NULL || commands[k].peakKb == NULL)
      fail("calloc");
  }

  for (int r = -warmup; r < rounds; r++) {
    for (int j = 0; j < count; j++) {
      int k = ((r % count) + count + j) % count;
      double seconds, cpuSeconds;
      long peakKb;
      seconds = runOnce(&commands[k], startSlot, &peakKb, &cpuSeconds);
      if (r >= 0) {
        commands[k].seconds[r] = seconds;
        commands[k].cpuSeconds[r] = cpuSeconds;
        commands[k].peakKb[r] = peakKb;
      }
    }
  }

  for (int k = 0; k < count; k++) {
    struct command *c = &commands[k];
    fprintf(results, "%s\t%d", c->label, rounds);
    char *inOrder = NULL;  // the runs in round order, before sorting
    size_t inOrderSize = 0;
    FILE *list = open_memstream(&inOrder, &inOrderSize);
    if (list == NULL) fail("open_memstream");
    for (int r = 0; r < rounds; r++) fprintf(list, "%s%.9f", r == 0 ? "" : ",", c->seconds[r]);
    fclose(list);
    qsort(c->seconds, (size_t)rounds, sizeof(double), compareDoubles);
    qsort(c->cpuSeconds, (size_t)rounds, sizeof(double), compareDoubles);
    qsort(c->peakKb, (size_t)rounds, sizeof(long), compareLongs);
    int mid = rounds / 2;
    double median = rounds % 2 ? c->seconds[mid] : (c->seconds[mid - 1] + c->seconds[mid]) / 2;
    double cpu = rounds % 2 ? c->cpuSeconds[mid] : (c->cpuSeconds[mid - 1] + c->cpuSeconds[mid]) / 2;
    long peak = c->peakKb[mid];  // the upper median: whole KB
    printf(
        "  %-28s %4d runs  median %10.6f s  fastest %10.6f s  slowest %10.6f s  cpu %10.6f s  peak RSS %7ld "
        "KB\n",
        c->label, rounds, median, c->seconds[0], c->seconds[rounds - 1], cpu, peak);
    fprintf(results, "\t%.9f\t%.9f\t%.9f\t%ld\t%.6f\t%s\n", median, c->seconds[0], c->seconds[rounds - 1],
            peak, cpu, inOrder);
    free(inOrder);
  }
  fclose(results);
  return 0;
}
