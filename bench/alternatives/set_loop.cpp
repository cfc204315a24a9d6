// SPDX-License-Identifier: MIT
// What a user might pick instead of the shell, for W1: a loop over the lines
// holding the values in a std::set, fgets to read, strtol to check, printf
// to answer. It answers W1's commands ("+", "f", "-", "s", "h", "I", "q")
// with the shell's very bytes and keeps no tree of its own: "h" is answered
// only for an empty set (-1) or one value (0), which is all that W1 asks, and
// anything else stops it. Not the program; make bench times it against the
// shell on W1.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

[[noreturn]] void unknown(const char *what, const char *word) {
  fprintf(stderr, "bst-alt-set: a %s W1 does not have: '%s'\n", what, word);
  exit(2);
}

int value(const char *word) {
  char *end = nullptr;
  errno = 0;
  long v = strtol(word, &end, 10);
  if (end == word || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) unknown("value", word);
  return static_cast<int>(v);
}

}  // namespace

int main() {
  std::set<int> held;
  std::vector<char *> words;
  std::vector<int> values;
  char line[1025];
  printf("Interactive BST Tester\nEnter ? to see the list of commands.\n");
  for (;;) {
    printf("> ");
    if (fgets(line, sizeof line, stdin) == nullptr) break;
    words.clear();
    for (char *word = strtok(line, " \t\n"); word != nullptr; word = strtok(nullptr, " \t\n")) words.push_back(word);
    if (words.empty()) continue;
    const char *command = words[0];
    if (strcmp(command, "+") == 0) {
      values.clear();
      for (size_t i = 1; i < words.size(); i++) values.push_back(value(words[i]));
      for (int v : values) {
        held.insert(v);
        printf("Inserted %d\n", v);
      }
    } else if (strcmp(command, "f") == 0 && words.size() == 2) {
      int v = value(words[1]);
      printf("%d is%s in the BST\n", v, held.count(v) != 0 ? "" : " not");
    } else if (strcmp(command, "-") == 0 && words.size() == 2) {
      int v = value(words[1]);
      held.erase(v);
      printf("Deleted %d\n", v);
    } else if (strcmp(command, "s") == 0) {
      printf("The BST contains %zu %s\n", held.size(), held.size() == 1 ? "node" : "nodes");
    } else if (strcmp(command, "h") == 0 && held.size() <= 1) {
      printf("The height of the BST is %d\n", static_cast<int>(held.size()) - 1);
    } else if (strcmp(command, "I") == 0) {
      printf("In-order traversal: ");
      for (int v : held) printf("%d ", v);
      printf("\n");
    } else if (strcmp(command, "q") == 0) {
      break;
    } else {
      unknown("command", command);
    }
  }
  return 0;
}
