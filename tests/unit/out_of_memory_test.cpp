// SPDX-License-Identifier: MIT
// A C++ allocation that fails ends the run: through the shell compiled whole,
// its main renamed, as the fuzz target compiles it.
#define main shellMain
#include "../../src/shell.cpp"
#undef main

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char SCRIPT[] = "+ 5\n";
bool scriptGiven = false;

long scriptSource(char *dst, size_t room) {
  if (scriptGiven || room < sizeof SCRIPT - 1) return 0;
  scriptGiven = true;
  memcpy(dst, SCRIPT, sizeof SCRIPT - 1);
  return sizeof SCRIPT - 1;
}

// Runs the shell on SCRIPT with standard output and standard error both in
// the file at path, in that order, then leaves one more answer in the
// output buffer.
void runShellInto(const std::string &path) {
  if (freopen(path.c_str(), "w", stdout) == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0) abort();
  setInputSource(scriptSource);
  char name[] = "bst-tester";
  char *argv[] = {name, nullptr};
  if (shellMain(1, argv) != 0) abort();
  fputs("an answer not yet flushed\n", stdout);
}

std::string contentsOf(const std::string &path) {
  std::ifstream file(path);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

class out_of_memory : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/out_of_memory_test.XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
  }
  void TearDown() override { unlink(path_.c_str()); }

  std::string path_;
};

const std::string ANSWERS =
    "Interactive BST Tester\nEnter ? to see the list of commands.\n> Inserted 5\n> an answer not yet "
    "flushed\n";

TEST_F(out_of_memory, main_installs_a_handler_that_ends_the_run_after_the_answers) {
  EXPECT_EXIT(
      {
        runShellInto(path_);
        std::new_handler installed = std::get_new_handler();
        if (installed == nullptr) _exit(2);
        installed();
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(contentsOf(path_), ANSWERS + "error: out of memory\n");
}

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

TEST_F(out_of_memory, failing_operator_new_reaches_the_handler) {
#ifdef ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's operator new reports a failure itself";
#else
  EXPECT_EXIT(
      {
        runShellInto(path_);
        volatile size_t tooMuch = SIZE_MAX / 2;
        void *block = ::operator new(tooMuch);
        fprintf(stderr, "operator new returned %p\n", block);
        _exit(2);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(contentsOf(path_), ANSWERS + "error: out of memory\n");
#endif
}

// Registered before the first failure: runs while the process exits.
void allocateAtExit() {
  try {
    std::get_new_handler()();
  } catch (const std::bad_alloc &) {
    fputs("the second failure threw\n", stderr);
  }
}

TEST_F(out_of_memory, a_failure_while_exiting_throws) {
  EXPECT_EXIT(
      {
        runShellInto(path_);
        atexit(allocateAtExit);
        std::get_new_handler()();
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(contentsOf(path_), ANSWERS + "error: out of memory\nthe second failure threw\n");
}

}  // namespace
