// SPDX-License-Identifier: MIT
// bst-interleave: times whole processes, several programs in alternation.
//
//   bst-interleave [-c COPIES] [-r RUNS] [-p CPU,CPU] ROUNDS WARMUP RESULTS.tsv
//                  -- LABEL INPUT OUTPUT PROGRAM [ARG]... [-- LABEL INPUT OUTPUT PROGRAM [ARG]...]...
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
// With -c, each run starts COPIES copies of the command at once (each with
// its own cat, or its own file PATH.N; not with drain), the load of many
// shells side by side; a run's figures are then per copy. With -r, each
// command's turn in a round is RUNS runs of it one after the other, and its
// figures are their mean (the peak, their largest): a run so short that one
// run's times swing by a tenth (a start-up) is then measured to a few percent
// per round.
// With -p, every program runs on the first processor and its reader (cat, or
// this program for drain) on the second: where the scheduler would otherwise
// put a writer and its reader sometimes on one core and sometimes on two,
// which changes what a pipe costs by a factor of two and more, every run of
// every command is placed alike.
// WARMUP rounds run first and are not counted.
//
// For each command it prints a line of figures, and appends to RESULTS.tsv
// one line, tab separated: label, runs, then four comma-separated lists in
// round order, so that commands can be compared round by round: wall seconds,
// processor seconds, peak resident KB and output seconds. The processor time
// of a run is the user and system time of every process of it: the program,
// its cat, and for drain this program's own reading. Wall time less
// processor time is time spent waiting: on a full pipe, on a disk, or for a
// processor that others hold. The output seconds are the part of it that the
// place of the output can change: the program's system time and all of its
// reader's time, without the program's user time, whose swings with the
// machine's speed are larger than what a pipe costs.
//
// The clock starts in the child just before execv, so the fork is not
// counted, and stops when the last process of the run has been waited for.
// The peak is the program's, never cat's. A real fork, not vfork: Linux
// carries the resident high-water mark of a process's memory before exec
// into its peak, and a forked copy of this small program holds only a few
// pages of its own, where a vfork child would bring this program's whole
// resident set.
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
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
#define MAX_COPIES 64
#define CAT "/bin/cat"

struct command {
  const char *label;
  const char *input;
  const char *output;  // "drain", "cat" or a path
  char **argv;         // NULL-terminated
  double *seconds;
  double *cpuSeconds;
  long *peakKb;
  double *outputSeconds;
};

// One run's figures: per copy when several run at once.
struct run {
  double seconds;
  double cpuSeconds;
  long peakKb;
  double outputSeconds;
};

static void fail(const char *what) {
  perror(what);
  exit(2);
}

// The processors of -p: the programs', the readers'; -1 when not pinned.
static int programCpu = -1, readerCpu = -1;

// Pins the calling process to cpu (nothing when cpu is -1).
static void pinTo(int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) fail("sched_setaffinity");
}

static double secondsOf(const struct timespec *t) { return (double)t->tv_sec + (double)t->tv_nsec * 1e-9; }

static double secondsOfTimeval(const struct timeval *t) {
  return (double)t->tv_sec + (double)t->tv_usec * 1e-6;
}

static double cpuOf(const struct rusage *usage) {
  return secondsOfTimeval(&usage->ru_utime) + secondsOfTimeval(&usage->ru_stime);
}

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

// Waits for pid, which must exit with status 0; returns its processor seconds
// and stores its peak resident KB and its system seconds.
static double waitForExit(pid_t pid, const char *what, long *peakKb, double *systemSeconds) {
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) fail("wait4");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "bst-interleave: %s did not exit with status 0 (wait status %d)\n", what, status);
    exit(2);
  }
  if (peakKb != NULL) *peakKb = usage.ru_maxrss;
  if (systemSeconds != NULL) *systemSeconds = secondsOfTimeval(&usage.ru_stime);
  return cpuOf(&usage);
}

// Opens the place a copy of a command writes to: a pipe (read by cat or by
// this program) or a file made anew. Stores the reading end (-1 for a file)
// and returns the writing end.
static int openOutput(const struct command *c, int copy, int copies, int *readEnd) {
  if (strcmp(c->output, "drain") == 0 || strcmp(c->output, "cat") == 0) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
    *readEnd = ends[0];
    return ends[1];
  }
  *readEnd = -1;
  char path[4096];
  if (copies == 1) {
    snprintf(path, sizeof path, "%s", c->output);
  } else {
    snprintf(path, sizeof path, "%s.%d", c->output, copy);
  }
  struct stat info;
  if (stat(path, &info) == 0 && S_ISREG(info.st_mode) && unlink(path) != 0) fail(path);
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail(path);
  return fd;
}

// Runs copies of one command at once, to their ends. startSlots is memory
// shared with the children, each of which stamps its slot before execv.
static struct run runOnce(const struct command *c, int copies, struct timespec *startSlots) {
  bool drain = strcmp(c->output, "drain") == 0;
  bool toCat = strcmp(c->output, "cat") == 0;
  pid_t programs[MAX_COPIES], readers[MAX_COPIES];
  int readEnds[MAX_COPIES];
  for (int k = 0; k < copies; k++) {
    int writeEnd = openOutput(c, k, copies, &readEnds[k]);
    readers[k] = toCat ? startCat(readEnds[k]) : -1;
    programs[k] = fork();
    if (programs[k] < 0) fail("fork");
    if (programs[k] == 0) {
      int in = open(c->input, O_RDONLY | O_CLOEXEC);
      if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(writeEnd, STDOUT_FILENO) < 0) {
        perror(c->input);
        _exit(126);
      }
      pinTo(programCpu);
      clock_gettime(CLOCK_MONOTONIC, &startSlots[k]);
      execv(c->argv[0], c->argv);
      perror(c->argv[0]);
      _exit(127);
    }
    close(writeEnd);
    if (toCat) close(readEnds[k]);
  }
  double cpu = 0;
  double output = 0;  // the programs' system time and their readers' time
  if (drain) {        // one copy only: this program reads its output
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    static char sink[1 << 16];
    ssize_t got;
    while ((got = read(readEnds[0], sink, sizeof sink)) != 0) {
      if (got < 0) fail("read");
    }
    getrusage(RUSAGE_SELF, &after);
    cpu += cpuOf(&after) - cpuOf(&before);
    output += cpuOf(&after) - cpuOf(&before);
    close(readEnds[0]);
  }
  struct run result = {0, 0, 0, 0};
  for (int k = 0; k < copies; k++) {
    long peakKb = 0;
    double systemSeconds = 0;
    cpu += waitForExit(programs[k], c->label, &peakKb, &systemSeconds);
    output += systemSeconds;
    if (peakKb > result.peakKb) result.peakKb = peakKb;
    if (toCat) {
      double reader = waitForExit(readers[k], CAT, NULL, NULL);
      cpu += reader;
      output += reader;
    }
  }
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  double earliest = secondsOf(&startSlots[0]);
  for (int k = 1; k < copies; k++) {
    if (secondsOf(&startSlots[k]) < earliest) earliest = secondsOf(&startSlots[k]);
  }
  result.seconds = secondsOf(&end) - earliest;
  result.cpuSeconds = cpu / copies;
  result.outputSeconds = output / copies;
  return result;
}

static int compareDoubles(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double medianOf(const double *values, int count) {
  double *sorted = malloc((size_t)count * sizeof *sorted);
  if (sorted == NULL) fail("malloc");
  memcpy(sorted, values, (size_t)count * sizeof *sorted);
  qsort(sorted, (size_t)count, sizeof *sorted, compareDoubles);
  double median = count % 2 ? sorted[count / 2] : (sorted[count / 2 - 1] + sorted[count / 2]) / 2;
  free(sorted);
  return median;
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

// Appends a comma-separated list to f.
static void writeList(FILE *f, const double *values, int count, const char *format) {
  for (int r = 0; r < count; r++) {
    fputs(r == 0 ? "\t" : ",", f);
    fprintf(f, format, values[r]);
  }
}

int main(int argc, char **argv) {
  struct command commands[MAX_COMMANDS];
  int copies = 1;
  int repeats = 1;
  int first = 1;  // the first word after the options
  bool pinsFit = true;
  while (argc > first + 1 && (strcmp(argv[first], "-c") == 0 || strcmp(argv[first], "-r") == 0 ||
                              strcmp(argv[first], "-p") == 0)) {
    if (argv[first][1] == 'p') {
      pinsFit = sscanf(argv[first + 1], "%d,%d", &programCpu, &readerCpu) == 2 && programCpu >= 0 &&
                readerCpu >= 0 && programCpu < CPU_SETSIZE && readerCpu < CPU_SETSIZE;
    } else {
      *(argv[first][1] == 'c' ? &copies : &repeats) = atoi(argv[first + 1]);
    }
    first += 2;
  }
  int rounds = argc > first ? atoi(argv[first]) : 0;
  int warmup = argc > first + 1 ? atoi(argv[first + 1]) : -1;
  int count = argc > first + 3 ? parseCommands(argc, argv, first + 3, commands) : -1;
  bool drainWithCopies = false;
  for (int k = 0; k < count; k++) drainWithCopies |= copies > 1 && strcmp(commands[k].output, "drain") == 0;
  if (rounds < 1 || warmup < 0 || count < 1 || copies < 1 || copies > MAX_COPIES || drainWithCopies ||
      repeats < 1 || !pinsFit) {
    fprintf(
        stderr,
        "usage: %s [-c COPIES] [-r RUNS] [-p CPU,CPU] ROUNDS WARMUP RESULTS.tsv -- LABEL INPUT OUTPUT PROGRAM "
        "[ARG]... [-- ...]...\n"
        "(COPIES at most %d, and not with the output drain)\n",
        argv[0], MAX_COPIES);
    return 2;
  }
  FILE *results = fopen(argv[first + 2], "a");
  if (results == NULL) fail(argv[first + 2]);
  pinTo(readerCpu);  // this program drains, and its children start here: cat stays

  struct timespec *startSlots = mmap(NULL, (size_t)copies * sizeof *startSlots, PROT_READ | PROT_WRITE,
                                     MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (startSlots == MAP_FAILED) fail("mmap");
  for (int k = 0; k < count; k++) {
    commands[k].seconds = calloc((size_t)rounds, sizeof(double));
    commands[k].cpuSeconds = calloc((size_t)rounds, sizeof(double));
    commands[k].peakKb = calloc((size_t)rounds, sizeof(long));
    commands[k].outputSeconds = calloc((size_t)rounds, sizeof(double));
    if (commands[k].seconds == NULL || commands[k].cpuSeconds == NULL || commands[k].peakKb == NULL ||
        commands[k].outputSeconds == NULL)
      fail("calloc");
  }

  for (int r = -warmup; r < rounds; r++) {
    for (int j = 0; j < count; j++) {
      int k = ((r % count) + count + j) % count;
      struct run run = {0, 0, 0, 0};
      for (int i = 0; i < repeats; i++) {
        struct run one = runOnce(&commands[k], copies, startSlots);
        run.seconds += one.seconds / repeats;
        run.cpuSeconds += one.cpuSeconds / repeats;
        run.outputSeconds += one.outputSeconds / repeats;
        if (one.peakKb > run.peakKb) run.peakKb = one.peakKb;
      }
      if (r >= 0) {
        commands[k].seconds[r] = run.seconds;
        commands[k].cpuSeconds[r] = run.cpuSeconds;
        commands[k].peakKb[r] = run.peakKb;
        commands[k].outputSeconds[r] = run.outputSeconds;
      }
    }
  }

  for (int k = 0; k < count; k++) {
    struct command *c = &commands[k];
    double *peaks = malloc((size_t)rounds * sizeof *peaks);
    if (peaks == NULL) fail("malloc");
    double fastest = c->seconds[0], slowest = c->seconds[0];
    for (int r = 0; r < rounds; r++) {
      peaks[r] = (double)c->peakKb[r];
      if (c->seconds[r] < fastest) fastest = c->seconds[r];
      if (c->seconds[r] > slowest) slowest = c->seconds[r];
    }
    printf(
        "  %-28s %4d runs  median %10.6f s  fastest %10.6f s  slowest %10.6f s  cpu %10.6f s  peak RSS %7.0f "
        "KB\n",
        c->label, rounds, medianOf(c->seconds, rounds), fastest, slowest, medianOf(c->cpuSeconds, rounds),
        medianOf(peaks, rounds));
    fprintf(results, "%s\t%d", c->label, rounds);
    writeList(results, c->seconds, rounds, "%.9f");
    writeList(results, c->cpuSeconds, rounds, "%.6f");
    writeList(results, peaks, rounds, "%.0f");
    writeList(results, c->outputSeconds, rounds, "%.6f");
    fputc('\n', results);
    free(peaks);
  }
  fclose(results);
  return 0;
}
