// SPDX-License-Identifier: MIT
// A libFuzzer target that runs the whole shell on one input. The first byte
// picks the program's arguments from a small table; the rest is what standard
// input holds. Standard output goes to /dev/null, so every run must end with
// status 0. A run with "-h" or "--help" ends its process, so it runs in a
// child. The teaching mode's rows run in a scratch folder of their own,
// where "w" writes: every "/" of their input is made "_", so that no name
// leads out of it, and the files written are removed after each run. None
// of those rows exits.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "line_input.h"

int bstTesterMain(int argc, char **argv);

namespace {

struct Arguments {
  int argc;
  const char *argv[4];
  bool exits;  // "-h" and "--help" end the process from within the options
  bool teach;  // "--teach": "w" may write files
};

const Arguments ARGUMENT_TABLE[] = {
    {1, {"bst-tester"}, false, false},
    {2, {"bst-tester", "-e"}, false, false},
    {2, {"bst-tester", "-x"}, false, false},
    {2, {"bst-tester", "-eh"}, false, false},
    {3, {"bst-tester", "-x", "-e"}, false, false},
    {2, {"bst-tester", "--help"}, true, false},
    {2, {"bst-tester", "-h"}, true, false},
    {3, {"bst-tester", "-e", "-h"}, true, false},
    {2, {"bst-tester", "--teach"}, false, true},
    {3, {"bst-tester", "--teach", "-e"}, false, true},
    {3, {"bst-tester", "-e", "--teach"}, false, true},
};
constexpr size_t TABLE_SIZE = sizeof ARGUMENT_TABLE / sizeof ARGUMENT_TABLE[0];

// Makes the bytes standard input: a temporary file read from its start;
// for a teaching run with every "/" made "_".
void setStandardInput(const uint8_t *data, size_t size, bool teach) {
  FILE *file = tmpfile();
  if (file == nullptr) abort();
  for (size_t i = 0; i < size; i++) {
    if (putc(teach && data[i] == '/' ? '_' : data[i], file) == EOF) abort();
  }
  if (fflush(file) != 0) abort();
  if (lseek(fileno(file), 0, SEEK_SET) != 0 || dup2(fileno(file), STDIN_FILENO) < 0) abort();
  fclose(file);
}

// The fuzzer's own exit hook reports any exit during a run as a failure; in
// the child of an exiting run this one, registered later, runs first and
// ends the child with the status that a successful exit of the program would
// give.
void endChild() {
  fflush(stdout);
  _exit(ferror(stdout) ? 1 : 0);
}

// The scratch folder of the teaching runs, made once, entered for each run
// and left after it (libFuzzer writes its corpus by names relative to where
// it started), and emptied after each run.
int startingFolder = -1;
char scratch[] = "/tmp/bst-fuzz-scratch.XXXXXX";

void enterScratch() {
  if (startingFolder < 0) {
    startingFolder = open(".", O_RDONLY | O_DIRECTORY);
    if (startingFolder < 0 || mkdtemp(scratch) == nullptr) abort();
    atexit([] { rmdir(scratch); });  // empty by then
  }
  if (chdir(scratch) != 0) abort();
}

void leaveScratch() {
  DIR *folder = opendir(".");
  if (folder == nullptr) abort();
  while (struct dirent *entry = readdir(folder)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) unlink(entry->d_name);
  }
  closedir(folder);
  if (fchdir(startingFolder) != 0) abort();
}

int runShell(const Arguments &arguments) {
  char *argv[4] = {};
  for (int i = 0; i < arguments.argc; i++) argv[i] = const_cast<char *>(arguments.argv[i]);
  resetLineInput();
  int status = bstTesterMain(arguments.argc, argv);
  fflush(stdout);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int devNull = open("/dev/null", O_WRONLY);
  if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) abort();
  close(devNull);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const Arguments &arguments = ARGUMENT_TABLE[data[0] % TABLE_SIZE];
  if (arguments.teach) enterScratch();
  setStandardInput(data + 1, size - 1, arguments.teach);
  if (!arguments.exits) {
    if (runShell(arguments) != 0) abort();  // output to /dev/null cannot fail
    if (arguments.teach) leaveScratch();
    return 0;
  }
  fflush(stdout);
  pid_t child = fork();
  if (child < 0) abort();
  if (child == 0) {
    atexit(endChild);
    runShell(arguments);
    _exit(99);  // with -h or --help the program must not get as far as the loop
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);  // the fuzzer's own timer signals
  if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) abort();
  return 0;
}
