// SPDX-License-Identifier: MIT
// The generator keeps a model of the tree the script builds, so that a
// delete can aim at a node with two children or at the root.
#include "script_generator.h"

#include <climits>
#include <initializer_list>
#include <string>

#include "tree_rules.h"

uint64_t SplitMix64::next() {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

namespace {

// Appends a blank and value to line. Lines are built by appending: g++ 12
// warns of a string put in front of another, wrongly, in an optimized build.
void appendValue(std::string &line, long long value) {
  line += ' ';
  line += std::to_string(value);
}

// "r 5 9": a command word and its values.
std::string commandLine(const char *word, std::initializer_list<long long> values) {
  std::string line = word;
  for (long long value : values) appendValue(line, value);
  return line;
}

// Lines that the shell refuses or answers with a usage line, and words it
// does not know; none of them changes the tree.
const char *const REFUSED[] = {
    "+",
    "-",
    "- 1 2",
    "f",
    "r 1",
    "r 1 2 3",
    "s 1",
    "h x",
    "p p",
    "I 0",
    "P P",
    "O 1 2",
    "+ 1 x",
    "- x",
    "f 1.5",
    "r x 1",
    "r 1 y",
    "+ 0x10",
    "+ --5",
    "+ 5-",
    "+ 1e3",
    "x",
    "Q",
    "+5",
    "i",
    "o",
    "",
    "   ",
    "\t",
    "- +-5",
    "f -",
    "+ 2147483648",
    "- -2147483649",
    "f 4294967296",
    "+ 4294967295",
    "+ 99999999999",
    "r -2147483649 2147483648",
    "+ 3 2147483648",
};

const int EXTREMES[] = {INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1, 0, -1};

struct Generator {
  SplitMix64 random;
  ShellModel tree;
  int lo;  // the values of this script lie mostly in [lo, hi]
  int hi;

  int anyValue() {
    if (random.chance(8)) return EXTREMES[random.below(std::size(EXTREMES))];
    return lo + static_cast<int>(random.below(static_cast<uint64_t>(hi - lo) + 1));
  }

  int heldValue() {
    std::vector<int> held = tree.values();
    if (held.empty()) return anyValue();
    return held[random.below(held.size())];
  }

  int someValue(int heldPercent) { return random.chance(heldPercent) ? heldValue() : anyValue(); }

  std::string run() {  // a sorted run or a zigzag: a deep tree
    int length = 5 + static_cast<int>(random.below(12));
    int start = anyValue();
    if (start > INT_MAX - 100) start = INT_MAX - 100;
    bool zigzag = random.chance(40);
    bool down = random.chance(50);
    std::string line = "+";
    for (int i = 0; i < length; i++) {
      int step = zigzag ? (i % 2 == 0 ? i / 2 : length - 1 - i / 2) : i;
      appendValue(line, down ? start + length - 1 - step : start + step);
    }
    return line;
  }

  std::string prune() {
    int a = someValue(60);
    int b = someValue(60);
    switch (random.below(5)) {
      case 0:
        return commandLine("r", {a > b ? a : b, a > b ? b : a});  // lo above hi
      case 1:
        return commandLine("r", {INT_MIN, INT_MAX});
      case 2:
        return commandLine("r", {a, a});
      default:
        return commandLine("r", {a < b ? a : b, a < b ? b : a});
    }
  }

  std::string remove() {
    std::vector<int> twoChildren = tree.twoChildValues();
    uint64_t pick = random.below(100);
    if (pick < 40 && !twoChildren.empty())
      return commandLine("-", {twoChildren[random.below(twoChildren.size())]});
    if (pick < 55 && tree.rootValue()) return commandLine("-", {*tree.rootValue()});
    return commandLine("-", {someValue(70)});
  }

  std::string command() {
    uint64_t pick = random.below(100);
    if (pick < 25) {
      std::string line = "+";
      for (uint64_t n = 1 + random.below(6); n > 0; n--) appendValue(line, someValue(25));
      return line;
    }
    if (pick < 30) return run();
    if (pick < 45) return remove();
    if (pick < 53) return commandLine("f", {someValue(60)});
    if (pick < 59) return prune();
    if (pick < 65) return "s";
    if (pick < 71) return "h";
    if (pick < 76) return "I";
    if (pick < 82) return "P";
    if (pick < 86) return "O";
    if (pick < 89) return "p";
    if (pick < 90) return "?";
    if (pick < 91) {  // blanks and a tab where a line may have them
      std::string line = "   +";
      appendValue(line, anyValue());
      line += '\t';
      line += std::to_string(anyValue());
      return line + "  ";
    }
    return REFUSED[random.below(std::size(REFUSED))];
  }
};

}  // namespace

std::vector<std::string> generateScript(uint64_t seed, uint64_t number, int commands) {
  SplitMix64 mix(seed ^ (number * 0xd1342543de82ef95ULL));
  Generator generator{SplitMix64(mix.next()), ShellModel(), 0, 9};
  switch (generator.random.below(3)) {  // the range decides how often values repeat
    case 0:
      break;
    case 1:
      generator.lo = -100;
      generator.hi = 100;
      break;
    default:
      generator.lo = -1000000;
      generator.hi = 1000000;
  }
  int length = generator.random.chance(40)
                   ? 1 + static_cast<int>(generator.random.below(static_cast<uint64_t>(commands)))
                   : commands;
  bool quits = generator.random.chance(4);
  std::vector<std::string> lines;
  for (int i = 0; i + 1 < length; i++) {
    lines.push_back(quits && i + 3 == length ? "q" : generator.command());
    generator.tree.answer(lines.back());
  }
  lines.push_back("P");
  return lines;
}
