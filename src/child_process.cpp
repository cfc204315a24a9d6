// SPDX-License-Identifier: MIT
// A program run on a script through pipes (its input, its output, and when
// asked its standard error and a descriptor 3), with poll(2) for all ends,
// a deadline, limits set between fork and exec, and its process group
// killed at the end.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

// Held from the pipes' making to the fork, and until the parent has closed
// the child's ends: no other thread's child inherits them, so each child
// sees the end of its input as soon as its script is written.
std::mutex forkLock;

bool closeOnExecPipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
}

double secondsNow() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void limit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit value = {};
  value.rlim_cur = soft;
  value.rlim_max = hard;
  setrlimit(resource, &value);
}

// In the child, between fork and exec: only async-signal-safe calls.
// shapes is -1 when the child gets no descriptor 3; errors is devNull when
// its standard error is not read.
[[noreturn]] void becomeChild(const char *program, char *const argv[], int input, int output, int errors,
                              int shapes, int execFailure, const RunLimits &limits) {
  setsid();  // a process group of its own, and no controlling terminal to change
  if (execFailure <= 3) execFailure = fcntl(execFailure, F_DUPFD_CLOEXEC, 4);  // out of descriptor 3's way
  if (shapes >= 0 && shapes <= 2) shapes = fcntl(shapes, F_DUPFD_CLOEXEC, 4);
  dup2(input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(errors, STDERR_FILENO);
  if (shapes == 3) {
    fcntl(3, F_SETFD, 0);  // dup2 onto itself would leave it closed at exec
  } else if (shapes >= 0) {
    dup2(shapes, 3);
  }
  signal(SIGPIPE, SIG_DFL);  // the check ignores it; an ignored signal would stay so across exec
  limit(RLIMIT_CORE, 0, 0);
  rlim_t cpu = static_cast<rlim_t>(limits.seconds) + 1;
  limit(RLIMIT_CPU, cpu, cpu + 1);
  limit(RLIMIT_FSIZE, 64 << 20, 64 << 20);
  // The data, not the address space: a JVM or a Go program reserves far more
  // address space than it ever uses.
  if (limits.limitMemory) limit(RLIMIT_DATA, limits.memoryBytes, limits.memoryBytes);
  execv(program, argv);
  int error = errno;
  ssize_t ignored = write(execFailure, &error, sizeof error);
  static_cast<void>(ignored);
  _exit(127);
}

// One stream read from the child until its end.
struct Reader {
  int fd = -1;
  std::string *into = nullptr;
  bool ended = true;
};

}  // namespace

RunResult runChild(const std::string &program, const std::vector<std::string> &argv, const std::string &input,
                   const RunLimits &limits, const RunPipes &pipes) {
  RunResult result;
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);

  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int shapes[2] = {-1, -1};
  int failure[2] = {-1, -1};
  pid_t pid = -1;
  {
    std::lock_guard<std::mutex> lock(forkLock);
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) fcntl(devNull, F_SETFD, FD_CLOEXEC);
    if (devNull >= 0 && closeOnExecPipe(in) && closeOnExecPipe(out) && closeOnExecPipe(failure) &&
        (!pipes.errors || closeOnExecPipe(err)) && (!pipes.shapes || closeOnExecPipe(shapes)))
      pid = fork();
    if (pid == 0)
      becomeChild(program.c_str(), args.data(), in[0], out[1], pipes.errors ? err[1] : devNull, shapes[1],
                  failure[1], limits);
    int error = errno;
    for (int fd : {in[0], out[1], err[1], shapes[1], failure[1], devNull}) {
      if (fd >= 0) close(fd);
    }
    if (pid < 0) {
      for (int fd : {in[1], out[0], err[0], shapes[0], failure[0]}) {
        if (fd >= 0) close(fd);
      }
      result.end = RunEnd::notStarted;
      result.status = error;
      return result;
    }
  }
  Reader readers[3] = {{out[0], &result.output, false},
                       {err[0], &result.errors, err[0] < 0},
                       {shapes[0], &result.shapes, shapes[0] < 0}};
  auto closeReaders = [&] {
    for (Reader &reader : readers) {
      if (reader.fd >= 0) close(reader.fd);
    }
  };
  int execError = 0;
  if (read(failure[0], &execError, sizeof execError) == static_cast<ssize_t>(sizeof execError)) {
    close(failure[0]);
    close(in[1]);
    closeReaders();
    waitpid(pid, nullptr, 0);
    result.end = RunEnd::notStarted;
    result.status = execError;
    return result;
  }
  close(failure[0]);

  int inFd = in[1];
  fcntl(inFd, F_SETFL, O_NONBLOCK);
  for (Reader &reader : readers) {
    if (reader.fd >= 0) fcntl(reader.fd, F_SETFL, O_NONBLOCK);
  }
  size_t written = 0;
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  double deadline = secondsNow() + limits.seconds;
  auto allEnded = [&] { return readers[0].ended && readers[1].ended && readers[2].ended; };
  bool reaped = false;
  int waitStatus = 0;
  bool stopped = false;  // killed for time or for output
  char chunk[1 << 16];
  while (!(allEnded() && reaped)) {
    if (!reaped && waitpid(pid, &waitStatus, WNOHANG) == pid) {
      reaped = true;
      kill(-pid, SIGKILL);  // what it left behind in its group
      continue;
    }
    double remaining = deadline - secondsNow();
    if (remaining <= 0) {
      result.end = RunEnd::timedOut;
      stopped = true;
      break;
    }
    struct pollfd fds[4] = {};
    Reader *polled[4] = {};
    nfds_t count = 0;
    for (Reader &reader : readers) {
      if (reader.ended) continue;
      polled[count] = &reader;
      fds[count++] = {reader.fd, POLLIN, 0};
    }
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    // Short slices while the child runs: an exited child is seen even when
    // something it started still holds the output open.
    int wait = static_cast<int>(remaining * 1000) + 1;
    if (!reaped && wait > 20) wait = 20;
    if (allEnded() && inFd < 0 && wait > 2) wait = 2;
    if (poll(fds, count, wait) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; i++) {
      if (polled[i] != nullptr) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
        if (got > 0) {
          polled[i]->into->append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          polled[i]->ended = true;
        }
      } else if (fds[i].revents != 0) {
        ssize_t put = (fds[i].revents & POLLOUT) != 0
                          ? write(inFd, input.data() + written, input.size() - written)
                          : -1;
        if (put > 0) written += static_cast<size_t>(put);
        if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
          close(inFd);  // all of it written, or the child stopped reading
          inFd = -1;
        }
      }
    }
    for (Reader &reader : readers) {
      if (reader.into->size() <= limits.outputBytes) continue;
      reader.into->resize(limits.outputBytes);
      result.end = RunEnd::outputCut;
      stopped = true;
    }
    if (stopped) break;
  }
  kill(-pid, SIGKILL);
  if (inFd >= 0) close(inFd);
  closeReaders();
  if (!reaped) waitpid(pid, &waitStatus, 0);
  if (stopped) return result;
  if (WIFSIGNALED(waitStatus)) {
    result.end = RunEnd::signalled;
    result.status = WTERMSIG(waitStatus);
  } else {
    result.end = RunEnd::exited;
    result.status = WEXITSTATUS(waitStatus);
  }
  return result;
}

std::string findExecutable(const std::string &name) {
  auto runnable = [](const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return runnable(name) ? name : "";
  const char *path = getenv("PATH");
  std::string folders = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (runnable(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}
