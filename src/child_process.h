// SPDX-License-Identifier: MIT
// One run of a program on a whole script: the script goes to its standard
// input, everything it writes on standard output comes back, until it exits,
// is killed by a signal, runs out of time or writes too much. The program
// runs in a session of its own (no controlling terminal), under limits on
// CPU time, memory and file size, without a core file; when the run ends,
// whatever is left of its process group is killed. POSIX calls only.
#ifndef CHILD_PROCESS_H
#define CHILD_PROCESS_H

#include <cstddef>
#include <string>
#include <vector>

struct RunLimits {
  double seconds = 5;            // the whole run, from start to exit
  size_t outputBytes = 1 << 20;  // more is cut off and the run ended (20 drawings of a chain of 100: 400 KB)
  bool limitMemory = true;       // the data (heap and writable mappings), to memoryBytes
  unsigned long long memoryBytes = 1ULL << 30;
};

enum class RunEnd {
  exited,      // status holds the exit status
  signalled,   // status holds the signal
  timedOut,    // killed at the end of the time given
  outputCut,   // killed once it had written outputBytes
  notStarted,  // the program could not be executed; status holds the errno
};

// What a run hands back besides standard output.
struct RunPipes {
  bool shapes = false;  // a pipe on descriptor 3, its bytes in RunResult::shapes
  bool errors = false;  // standard error in RunResult::errors, not /dev/null
};

struct RunResult {
  std::string output;  // standard output; standard error goes to /dev/null unless asked for
  std::string shapes;  // what came on descriptor 3 (RunPipes::shapes)
  std::string errors;  // standard error (RunPipes::errors)
  RunEnd end = RunEnd::exited;
  int status = 0;
};

// Runs program (a path, not looked up in PATH) with argv (argv[0] included)
// on input. Each stream read is cut at limits.outputBytes, which ends the
// run. Safe to call from several threads at once.
RunResult runChild(const std::string &program, const std::vector<std::string> &argv, const std::string &input,
                   const RunLimits &limits, const RunPipes &pipes = {});

// The path of the executable that `name` names: itself when it holds a
// slash, else the first match in PATH. Empty when there is none.
std::string findExecutable(const std::string &name);

#endif
