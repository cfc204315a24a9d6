// SPDX-License-Identifier: MIT
// The check's driver and its reports: options, the scripts, both sides run
// and compared, a difference located, shrunk, explained and reported as
// text, TAP, JUnit XML or an autograder's results.json.
#include "check.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bst.h"
#include "child_process.h"
#include "file_write.h"
#include "line_input.h"
#include "platform.h"
#include "script_generator.h"
#include "shrink.h"
#include "tree_rules.h"
#include "tree_shape.h"

const char CHECK_USAGE[] =
    "    --check [OPTIONS] -- PROGRAM [ARG...]\n"
    "    --check [OPTIONS] --tree LIBRARY.so\n"
    "            run scripts through this program and PROGRAM (or this shell on the tree module\n"
    "            LIBRARY.so, its tree's shape compared after every command) and compare their\n"
    "            answers; OPTIONS:\n"
    "            --script FILE (repeatable), --scripts N (random ones, default 200 without --script),\n"
    "            --seed S (default 1), --commands N (per random script, default 40),\n"
    "            --timeout SECONDS (per run, default 10), --jobs N (default: the processors online),\n"
    "            --format text|tap|junit|json, --memcheck (the other side under valgrind: a leak\n"
    "            or an invalid access differs too; each of its runs gets 3 times the timeout\n"
    "            and 5 seconds more)\n";

namespace {

constexpr char BANNER[] = "Interactive BST Tester\nEnter ? to see the list of commands.\n";
constexpr int SHRINK_RUNS = 200;  // of the other side, for one difference
constexpr int HANG_RUNS = 40;     // when each failing run costs the whole timeout
constexpr int LOCATING = 6;       // runs that find the command of a crash in a shrunk script of 40 lines
constexpr int AFTER_SHRINKING = LOCATING + 3;  // and one to confirm, one for the rule, one for the trees
constexpr int MEMCHECK_STATUS = 97;            // valgrind's exit status when it found an error
constexpr int MEMCHECK_LINES = 12;             // of valgrind's report, in the check's

enum class Format { text, tap, junit, json };

struct Options {
  std::vector<std::string> scriptFiles;
  long long randomScripts = -1;  // -1: 200 when no --script is given
  unsigned long long seed = 1;
  int commands = 40;
  int jobs = 0;  // 0: the processors online
  double timeout = 10;
  bool memcheck = false;
  Format format = Format::text;
  std::vector<std::string> program;  // PROGRAM and its arguments
  std::string library;               // --tree LIBRARY.so, in place of PROGRAM
};

struct Script {
  std::string name;
  std::vector<std::string> lines;
};

struct Side {
  std::string path;
  std::vector<std::string> argv;
  RunPipes pipes;  // shapes: a shell of ours, writing its tree's shape on descriptor 3
};

// A run split into answers: the banner, then what follows each prompt up to
// the next. Line i of the script is answered by answers[i + 1]. A shell of
// ours writes its tree's shape at each prompt: shapes[i] after i lines.
struct Outcome {
  RunResult run;
  std::vector<std::string> answers;
  std::vector<std::string> shapes;
};

// shape, order and twice: their tree after a command, its answers alike;
// memory: valgrind found an error in their run.
enum class Kind { none, answer, shape, order, twice, crash, hang, cut, ended, status, memory, ours };

struct Difference {
  Kind kind = Kind::none;
  size_t at = 0;  // the answer where they part: 0 the banner, i the i-th line, lines + 1 the end of input
  std::string ours;
  std::string theirs;
  std::string detail;  // order: the two values out of order; twice: the node; memory: valgrind's lines
  RunResult theirRun;
};

// ---- Text --------------------------------------------------------------------

// Bytes a report can carry in every format: printable ASCII, newlines and
// tabs; anything else as \xNN.
std::string visible(const std::string &text) {
  std::string out;
  for (char byte : text) {
    unsigned char c = static_cast<unsigned char>(byte);
    if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f)) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}

// Each line of text behind prefix; at most `most` lines, then a note.
std::string indented(const std::string &text, const std::string &prefix, size_t most = 40) {
  std::string out;
  size_t count = 0;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    bool last = end == std::string::npos;
    if (last) end = text.size();
    if (++count > most) {
      out += prefix + "(" +
             std::to_string(std::count(text.begin() + static_cast<long>(from), text.end(), '\n') + 1) +
             " more lines)\n";
      break;
    }
    out += prefix + visible(text.substr(from, end - from)) + (last ? "  (no newline at its end)" : "") + "\n";
    from = end + 1;
  }
  return out;
}

std::string signalName(int signal) {
  const char *name = strsignal(signal);
  return "signal " + std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

// ---- Running both sides --------------------------------------------------------

// A prompt starts the output, a line or follows another prompt: the help's
// "<lo> <hi>" holds the prompt's two characters too.
std::vector<std::string> splitAnswers(const std::string &output) {
  std::vector<std::string> answers;
  const size_t length = sizeof PROMPT - 1;
  size_t from = 0;
  for (size_t at = output.find(PROMPT); at != std::string::npos; at = output.find(PROMPT, at + 1)) {
    if (at != 0 && at != from && output[at - 1] != '\n') continue;
    answers.push_back(output.substr(from, at - from));
    from = at + length;
  }
  answers.push_back(output.substr(from));
  return answers;
}

std::string scriptText(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

Outcome outcomeOf(RunResult run) {
  Outcome outcome;
  outcome.run = std::move(run);
  outcome.answers = splitAnswers(outcome.run.output);
  outcome.shapes = shapeLines(outcome.run.shapes);
  return outcome;
}

Outcome runSide(const Side &side, const std::vector<std::string> &lines, const RunLimits &limits) {
  return outcomeOf(runChild(side.path, side.argv, scriptText(lines), limits, side.pipes));
}

// The first lines valgrind wrote ("==PID== ..."), without their prefix.
std::string valgrindLines(const std::string &errors, int most) {
  std::string out;
  size_t from = 0;
  while (from < errors.size() && most > 0) {
    size_t end = errors.find('\n', from);
    if (end == std::string::npos) end = errors.size();
    std::string line = errors.substr(from, end - from);
    from = end + 1;
    size_t close = line.compare(0, 2, "==") == 0 ? line.find("== ", 2) : std::string::npos;
    if (close == std::string::npos || line.find_first_not_of("0123456789", 2) != close) continue;
    line.erase(0, close + 3);
    if (line.empty() && out.empty()) continue;
    out += line + "\n";
    most--;
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
  return out;
}

bool isPlainPrint(const std::string &line) {
  std::vector<std::string> words = wordsOf(line);
  return words.size() == 1 && words[0] == "p";
}

// Whether answer i agrees. A "p" answered with nothing agrees: the drawing
// is optional.
bool agrees(const std::vector<std::string> &lines, size_t i, const std::string &ours,
            const std::string &theirs) {
  if (ours == theirs) return true;
  return i >= 1 && i <= lines.size() && isPlainPrint(lines[i - 1]) && theirs.empty();
}

Kind kindOfEnd(const RunResult &run) {
  if (run.end == RunEnd::exited && run.status == MEMCHECK_STATUS && !valgrindLines(run.errors, 1).empty())
    return Kind::memory;
  switch (run.end) {
    case RunEnd::signalled:
      return Kind::crash;
    case RunEnd::timedOut:
      return Kind::hang;
    case RunEnd::outputCut:
      return Kind::cut;
    default:
      return run.status != 0 ? Kind::status : Kind::none;
  }
}

// Their tree after command i (0: before the first) against ours, when the
// answers agree: shape lines alike are the same tree.
bool shapesDiffer(const std::string &ours, const std::string &theirs, size_t i, Difference &d) {
  if (ours == theirs) return false;
  Shape shape(theirs);
  d.at = i;
  d.ours = ours;
  d.theirs = theirs;
  if (shape.kind() == Shape::Kind::more) return false;
  if (shape.kind() == Shape::Kind::twice) {
    d.kind = Kind::twice;
    d.detail = std::to_string(shape.twiceValue());
    return true;
  }
  std::optional<std::pair<int, int>> wrong;
  if (shape.kind() == Shape::Kind::tree) wrong = shape.outOfOrder();
  if (wrong) {
    d.kind = Kind::order;
    d.detail = std::to_string(wrong->first) + " before " + std::to_string(wrong->second);
    return true;
  }
  d.kind = Kind::shape;
  return !sameShape(ours, theirs);
}

// The first place where their run parts from ours. With shapes, their
// shape after each command counts as much as the answer to it; and when
// their run stopped early, the shapes it wrote tell how many commands it
// finished, whatever its buffered output lost.
Difference compare(const Outcome &ours, const Outcome &theirs, const std::vector<std::string> &lines,
                   bool shapes) {
  Difference d;
  d.theirRun = theirs.run;
  if (ours.run.end != RunEnd::exited || ours.run.status != 0) {
    d.kind = Kind::ours;  // the run that failed is told in theirRun
    d.theirRun = ours.run;
    return d;
  }
  Kind end = kindOfEnd(theirs.run);
  bool cutShort = shapes && theirs.shapes.size() < ours.shapes.size();
  size_t count = std::max(ours.answers.size(), theirs.answers.size());
  for (size_t i = 0; i < count; i++) {
    bool haveOurs = i < ours.answers.size();
    bool haveTheirs = i < theirs.answers.size();
    // Cut short, only the commands their shapes vouch for were finished,
    // and an answer may have been lost in their buffer.
    if (cutShort && i >= theirs.shapes.size()) break;
    bool lost = cutShort && i + 1 >= theirs.answers.size();
    if (!lost && !(haveOurs && haveTheirs && agrees(lines, i, ours.answers[i], theirs.answers[i]))) {
      d.at = i;
      d.ours = haveOurs ? ours.answers[i] : "";
      d.theirs = haveTheirs ? theirs.answers[i] : "";
      bool theirLast = i + 1 >= theirs.answers.size();
      if (theirLast && end != Kind::none && end != Kind::status && end != Kind::memory) {
        d.kind = end;
      } else if (theirLast && theirs.answers.size() < ours.answers.size()) {
        d.kind = Kind::ended;
      } else {
        d.kind = Kind::answer;
      }
      if (shapes && d.kind != Kind::answer) d.at = std::min(theirs.shapes.size(), lines.size() + 1);
      return d;
    }
    if (shapes && i < ours.shapes.size() && i < theirs.shapes.size() &&
        shapesDiffer(ours.shapes[i], theirs.shapes[i], i, d))
      return d;
  }
  d = Difference();
  d.theirRun = theirs.run;
  if (cutShort) {
    d.kind = end == Kind::crash || end == Kind::hang || end == Kind::cut ? end : Kind::ended;
    d.at = std::min(theirs.shapes.size(), lines.size() + 1);
    return d;
  }
  d.kind = end;
  d.at = shapes ? lines.size() + 1 : count - 1;
  if (end == Kind::memory) d.detail = valgrindLines(theirs.run.errors, MEMCHECK_LINES);
  return d;
}

// ---- Trees ---------------------------------------------------------------------

// The values of a traversal answer, "Pre-order traversal: 2 1 3 \n".
std::optional<std::vector<int>> traversalValues(const std::string &answer, const std::string &title) {
  if (answer.compare(0, title.size(), title) != 0 || answer.empty() || answer.back() != '\n')
    return std::nullopt;
  std::vector<int> values;
  for (const std::string &word : wordsOf(answer.substr(title.size()))) {
    char *end = nullptr;
    errno = 0;
    long value = strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || value < -2147483648L || value > 2147483647L) return std::nullopt;
    values.push_back(static_cast<int>(value));
  }
  return values;
}

struct node *rebuild(const std::vector<int> &pre, size_t preFrom, const std::vector<int> &in, size_t inFrom,
                     size_t count) {
  if (count == 0) return nullptr;
  size_t rootAt = inFrom;
  while (rootAt < inFrom + count && in[rootAt] != pre[preFrom]) rootAt++;
  if (rootAt == inFrom + count) rootAt = inFrom;  // no such value: the check of the result says so
  struct node *root = newNode(pre[preFrom]);
  size_t leftCount = rootAt - inFrom;
  root->left = rebuild(pre, preFrom + 1, in, inFrom, leftCount);
  root->right = rebuild(pre, preFrom + 1 + leftCount, in, rootAt + 1, count - leftCount - 1);
  return root;
}

void listPreOrder(const struct node *tree, std::vector<int> &out) {
  if (tree == nullptr) return;
  out.push_back(tree->value);
  listPreOrder(tree->left, out);
  listPreOrder(tree->right, out);
}

void listInOrder(const struct node *tree, std::vector<int> &out) {
  if (tree == nullptr) return;
  listInOrder(tree->left, out);
  out.push_back(tree->value);
  listInOrder(tree->right, out);
}

std::string drawing(struct node *tree) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  if (out == nullptr) return "";
  struct BstDrawing *layout = bstDrawingStart(tree);
  if (layout != nullptr) bstDrawingWrite(layout, out, nullptr);
  bstDrawingEnd(layout);
  fclose(out);
  std::string drawn(text, size);
  free(text);
  return drawn;
}

// The one tree whose pre-order and in-order these are, drawn as "p" draws
// it; or why there is none.
struct Rebuilt {
  bool ok = false;
  std::string text;  // the drawing, or the reason
};

Rebuilt drawFromTraversals(const std::vector<int> &pre, const std::vector<int> &in) {
  if (pre.size() != in.size()) return {false, "its pre-order and in-order hold different numbers of values"};
  if (pre.size() > 200) return {false, "too big to draw here (" + std::to_string(pre.size()) + " values)"};
  struct node *tree = rebuild(pre, 0, in, 0, pre.size());
  std::vector<int> preAgain;
  std::vector<int> inAgain;
  listPreOrder(tree, preAgain);
  listInOrder(tree, inAgain);
  Rebuilt result;
  if (preAgain != pre || inAgain != in) {
    result.text = "no binary tree has this pre-order and in-order";
  } else {
    result.ok = true;
    result.text = tree == nullptr ? "(the empty tree)\n" : drawing(tree);
    for (size_t i = 1; i < in.size(); i++) {
      if (in[i] < in[i - 1]) {
        result.text += "(not a search tree: its in-order is not sorted)\n";
        break;
      }
    }
  }
  bstFree(tree);
  return result;
}

// ---- Known rules -----------------------------------------------------------------

// The model's answer to each line, "p" drawn from the model's tree, and its
// tree's shape line before the first line and after each (none after "q").
struct Modelled {
  std::vector<std::optional<std::string>> answers;
  std::vector<std::string> shapes;
};

Modelled modelled(const std::vector<std::string> &lines, TreeRules rules) {
  ShellModel model(rules);
  Modelled out;
  out.shapes.push_back(model.shapeLine());
  for (const std::string &line : lines) {
    std::optional<std::string> answer = model.answer(line);
    if (!answer && !model.quit() && isPlainPrint(line)) {
      answer = drawFromTraversals(model.preOrderValues(), model.values()).text;
      if (model.values().empty()) answer = "";
    }
    out.answers.push_back(answer);
    if (!model.quit()) out.shapes.push_back(model.shapeLine());
  }
  return out;
}

// The known rule that their answers (and shapes, when they are read) follow
// where ours follow this program's model, if there is one.
const char *knownRule(const std::vector<std::string> &lines, const Outcome &ours, const Outcome &theirs) {
  Modelled base = modelled(lines, {});
  if (ours.answers.size() < lines.size() + 1 || theirs.answers.size() < lines.size() + 1) return nullptr;
  for (size_t i = 0; i < lines.size(); i++) {
    if (base.answers[i] && *base.answers[i] != ours.answers[i + 1])
      return nullptr;  // the model is not ours here
  }
  size_t shapes = std::min({base.shapes.size(), ours.shapes.size(), theirs.shapes.size()});
  for (size_t i = 0; i < shapes; i++) {
    if (!sameShape(base.shapes[i], ours.shapes[i])) return nullptr;
  }
  for (const KnownRule &rule : knownRules()) {
    Modelled wrong = modelled(lines, rule.rules);
    bool follows = true;
    bool departs = false;
    for (size_t i = 0; i < lines.size() && follows; i++) {
      const std::optional<std::string> &answer = wrong.answers[i];
      if (!answer || agrees(lines, i + 1, *answer, theirs.answers[i + 1])) {
        departs = departs || (answer && base.answers[i] != answer && *answer == theirs.answers[i + 1]);
        continue;
      }
      follows = false;
    }
    for (size_t i = 0; i < std::min(shapes, wrong.shapes.size()) && follows; i++) {
      if (!sameShape(wrong.shapes[i], theirs.shapes[i])) follows = false;
      departs = departs || wrong.shapes[i] != base.shapes[i];
    }
    if (follows && departs) return rule.name;
  }
  return nullptr;
}

// ---- One script --------------------------------------------------------------------

struct Verdict {
  std::string name;
  bool passed = true;
  std::string message;  // one line
  std::string report;   // the lines under it
};

class ScriptCheck {
 public:
  ScriptCheck(const Side &ourSide, const Side &theirSide, const RunLimits &ourLimits,
              const RunLimits &otherLimits)
      : ours(ourSide), theirs(theirSide), limits(ourLimits), theirLimits(otherLimits) {}

  Verdict check(const Script &script);

 private:
  const Side &ours;
  const Side &theirs;
  RunLimits limits;
  RunLimits theirLimits;                   // longer under valgrind
  std::map<std::string, Outcome> ourRuns;  // this program answers a script alike every time
  int theirRuns = 0;

  const Outcome &runOurs(const std::vector<std::string> &lines) {
    std::string text = scriptText(lines);
    auto found = ourRuns.find(text);
    if (found != ourRuns.end()) return found->second;
    return ourRuns.emplace(text, runSide(ours, lines, limits)).first->second;
  }

  Outcome runTheirs(const std::vector<std::string> &lines) {
    theirRuns++;
    return runSide(theirs, lines, theirLimits);
  }

  bool withShapes() const { return ours.pipes.shapes; }

  Difference differenceOf(const std::vector<std::string> &lines) {
    Outcome their = runTheirs(lines);
    return compare(runOurs(lines), their, lines, withShapes());
  }

  // The fewest first lines that still end their run as `kind` does: a
  // crash or hang whose output was lost in a buffer is found by halving.
  size_t failingPrefix(const std::vector<std::string> &lines, Kind kind, int budget) {
    size_t lo = 0;
    size_t hi = lines.size();
    while (lo < hi && theirRuns < budget) {
      size_t mid = (lo + hi) / 2;
      std::vector<std::string> prefix(lines.begin(), lines.begin() + static_cast<long>(mid));
      if (differenceOf(prefix).kind == kind) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return hi;
  }

  std::string treesBefore(const std::vector<std::string> &lines, size_t at, const RunResult &theirRun);
};

// A shape line drawn as "p" draws a tree, or why it is not.
std::string drawnShape(const std::string &line) {
  Shape shape(line);
  switch (shape.kind()) {
    case Shape::Kind::more:
      return "(over 10,000 nodes: not drawn)\n";
    case Shape::Kind::twice:
      return "(no drawing: a walk from its root reaches node " + std::to_string(shape.twiceValue()) +
             " twice)\n";
    case Shape::Kind::malformed:
      return "(no drawing: its shape line is \"" + visible(line.substr(0, 60)) + "\")\n";
    default:
      break;
  }
  if (shape.root() == nullptr) return "(the empty tree)\n";
  if (shape.size() > 200) return "(too big to draw here: " + std::to_string(shape.size()) + " values)\n";
  return drawing(shape.root());
}

// Both trees after `done` commands, from the shapes each side wrote.
std::string shapesDrawn(const Outcome &ours, const RunResult &theirRun, size_t done) {
  std::vector<std::string> theirs = shapeLines(theirRun.shapes);
  std::string out;
  for (int side = 0; side < 2; side++) {
    const std::vector<std::string> &shapes = side == 0 ? ours.shapes : theirs;
    out += side == 0 ? "  ours:\n" : "  theirs:\n";
    out += indented(done < shapes.size() ? drawnShape(shapes[done]) : "(none: no shape came)\n", "    ");
  }
  return out;
}

std::string commandName(const std::vector<std::string> &lines, size_t at) {
  if (at == 0) return "the banner";
  if (at > lines.size()) return "the end of input";
  return "command " + std::to_string(at) + ", \"" + visible(lines[at - 1]) + "\"";
}

std::string seconds(double count) {
  char text[32];
  snprintf(text, sizeof text, "%g second%s", count, count == 1 ? "" : "s");
  return text;
}

std::string theirEnd(const Difference &d, const RunLimits &limits) {
  switch (d.kind) {
    case Kind::crash:
      return "it was killed by " + signalName(d.theirRun.status);
    case Kind::hang:
      return "it gave no answer within " + seconds(limits.seconds);
    case Kind::cut:
      return "its output passed " + std::to_string(limits.outputBytes) + " bytes and was cut there";
    case Kind::ended:
      return "it ended (exit status " + std::to_string(d.theirRun.status) + ") without answering";
    case Kind::status:
      return "it answered alike but exited with status " + std::to_string(d.theirRun.status);
    case Kind::memory:
      return "valgrind found an error in it";
    default:
      return "the answers differ";
  }
}

// theirShapes is their run of lines, whose shapes hold the trees when they are read.
std::string ScriptCheck::treesBefore(const std::vector<std::string> &lines, size_t at,
                                     const RunResult &theirShapes) {
  size_t before = at >= 1 && at <= lines.size() ? at - 1 : lines.size();
  if (withShapes()) {
    return "the trees before " + (at >= 1 && at <= lines.size() ? commandName(lines, at) : "the end") +
           ":\n" + shapesDrawn(runOurs(lines), theirShapes, before);
  }
  std::vector<std::string> asked(lines.begin(), lines.begin() + static_cast<long>(before));
  for (const std::string &line : asked) {
    if (wordsOf(line) == std::vector<std::string>{"q"}) return "";
  }
  asked.push_back("P");
  asked.push_back("I");
  std::string out = "the trees before " +
                    (at >= 1 && at <= lines.size() ? commandName(lines, at) : "the end") +
                    ", rebuilt from each side's answers to \"P\" and \"I\" after the commands above it:\n";
  Outcome ourRun = runOurs(asked);
  Outcome theirRun = runTheirs(asked);
  for (int side = 0; side < 2; side++) {
    const Outcome &run = side == 0 ? ourRun : theirRun;
    out += side == 0 ? "  ours:\n" : "  theirs:\n";
    std::optional<std::vector<int>> pre;
    std::optional<std::vector<int>> in;
    if (run.answers.size() >= before + 3) {
      pre = traversalValues(run.answers[before + 1], "Pre-order traversal: ");
      in = traversalValues(run.answers[before + 2], "In-order traversal: ");
    }
    std::string note;
    if (pre && !in) {  // a search tree is its pre-order's values inserted in that order
      in = *pre;
      std::sort(in->begin(), in->end());
      note = "    (its answer to \"I\" is no traversal: drawn from its pre-order as a search tree)\n";
    }
    if (!pre) {
      out += "    (cannot be rebuilt: its answer to \"P\" is no traversal)\n";
      continue;
    }
    Rebuilt tree = drawFromTraversals(*pre, *in);
    out += note;
    out += indented(tree.ok ? tree.text : "(cannot be rebuilt: " + tree.text + ")\n", "    ");
  }
  return out;
}

Verdict ScriptCheck::check(const Script &script) {
  Verdict verdict;
  verdict.name = script.name;
  theirRuns = 0;
  ourRuns.clear();
  Difference first = differenceOf(script.lines);
  if (first.kind == Kind::none) return verdict;
  verdict.passed = false;
  if (first.kind == Kind::ours) {
    Difference own = first;
    own.kind = kindOfEnd(first.theirRun);
    if (own.kind == Kind::none) own.kind = Kind::status;  // it could not be started: the status is the errno
    verdict.message = "this program's own run failed: " + theirEnd(own, limits);
    return verdict;
  }

  // Where it happens, then the smallest script that still shows it. The
  // answers, and the shapes where they are read, tell where; a crash or a
  // hang of a program whose output a buffer lost is found by halving.
  Kind kind = first.kind;
  bool located = kind == Kind::answer || kind == Kind::shape || kind == Kind::order || kind == Kind::twice ||
                 (withShapes() && kind != Kind::memory);
  int budget = kind == Kind::hang ? HANG_RUNS : SHRINK_RUNS;
  std::vector<std::string> lines = script.lines;
  if (located) {
    lines.resize(std::min(first.at, lines.size()));
  } else if (kind != Kind::memory) {
    lines.resize(failingPrefix(lines, kind, budget / 4));
  }
  int shrinkRuns = 0;
  lines = shrinkScript(
      lines, [&](const std::vector<std::string> &candidate) { return differenceOf(candidate).kind == kind; },
      budget - theirRuns - AFTER_SHRINKING, shrinkRuns);
  Difference d = differenceOf(lines);
  if (d.kind != kind) {  // a difference that comes and goes: report the script as it was
    lines = script.lines;
    d = first;
  }
  size_t at = d.at;
  if (kind == Kind::memory) {
    at = lines.size() + 1;
  } else if (!located) {
    at = failingPrefix(lines, kind, theirRuns + LOCATING);
    if (at == 0) at = lines.size() + 1;  // even the empty script: at the end of input
  }
  const Outcome &ourRun = runOurs(lines);
  std::string ourAnswer = at < ourRun.answers.size() ? ourRun.answers[at] : "";
  Outcome theirRun = outcomeOf(d.theirRun);
  const char *rule = kind == Kind::answer || kind == Kind::shape || kind == Kind::order
                         ? knownRule(lines, ourRun, theirRun)
                         : nullptr;

  std::string report;
  std::string after = "after " + commandName(lines, at);
  switch (kind) {
    case Kind::answer:
      verdict.message = "they part at " + commandName(lines, at);
      report = "at " + commandName(lines, at) + " (- ours, + theirs):\n" +
               (d.ours.empty() ? "  - (nothing)\n" : indented(d.ours, "  - ")) +
               (d.theirs.empty() ? "  + (nothing)\n" : indented(d.theirs, "  + "));
      break;
    case Kind::shape:
      verdict.message = "their tree's shape parts from ours " + after + ", the answers alike";
      report = "the trees " + after + ":\n" + shapesDrawn(ourRun, d.theirRun, at);
      break;
    case Kind::order:
      verdict.message = "their tree breaks the order " + after;
      report = "its in-order walk meets " + d.detail + "; the trees " + after + ":\n" +
               shapesDrawn(ourRun, d.theirRun, at);
      break;
    case Kind::twice:
      verdict.message = "their tree reaches node " + d.detail + " twice " + after;
      report = "the trees " + after + ":\n" + shapesDrawn(ourRun, d.theirRun, at);
      break;
    case Kind::memory:
      verdict.message = "valgrind found an error in their run: " + d.detail.substr(0, d.detail.find('\n'));
      report = "valgrind's first lines on it:\n" + indented(d.detail, "  ");
      break;
    default:
      verdict.message = theirEnd(d, theirLimits) + " at " + commandName(lines, at);
      report = "at " + commandName(lines, at) + " " + theirEnd(d, theirLimits) + "; ours answered:\n" +
               (ourAnswer.empty() ? "  (nothing)\n" : indented(ourAnswer, "  "));
  }
  if (rule != nullptr)
    report += std::string(kind == Kind::answer ? "their answers follow" : "their tree follows") +
              " a known rule: " + rule + "\n";
  if (kind != Kind::shape && kind != Kind::order && kind != Kind::twice && kind != Kind::memory)
    report += treesBefore(lines, at, d.theirRun);
  verdict.report = "shrunk from " + std::to_string(script.lines.size()) + " to " +
                   std::to_string(lines.size()) + " lines (" + std::to_string(theirRuns) +
                   " runs of the other side in all):\n" + indented(scriptText(lines), "    ", 100) + report;
  return verdict;
}

// ---- Options and scripts -------------------------------------------------------------

bool parseCount(const char *text, long long lowest, long long highest, long long &value) {
  char *end = nullptr;
  errno = 0;
  long long parsed = strtoll(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno != 0 || parsed < lowest || parsed > highest) return false;
  value = parsed;
  return true;
}

// Reads the options; on a bad one, says why on standard error.
bool readOptions(int argc, char **argv, Options &options) {
  int i = 1;
  auto bad = [&](const std::string &why) {
    fprintf(stderr, "error: --check: %s\n", why.c_str());
    return false;
  };
  for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
    std::string option = argv[i];
    if (option == "--check") continue;
    if (option == "--memcheck") {
      options.memcheck = true;
      continue;
    }
    static const char *const withValue[] = {"--script",  "--scripts", "--seed",   "--commands",
                                            "--timeout", "--jobs",    "--format", "--tree"};
    bool known = false;
    for (const char *name : withValue) known = known || option == name;
    if (!known) return bad("unknown option '" + option + "' (bst-tester --help lists the options)");
    if (i + 1 >= argc || strcmp(argv[i + 1], "--") == 0) return bad(option + " needs a value");
    const char *value = argv[++i];
    long long number = 0;
    if (option == "--script") {
      options.scriptFiles.push_back(value);
    } else if (option == "--tree") {
      if (!options.library.empty()) return bad("--tree is given twice");
      options.library = value;
    } else if (option == "--scripts") {
      if (!parseCount(value, 0, 1000000000, number))
        return bad("--scripts takes a count, not '" + std::string(value) + "'");
      options.randomScripts = number;
    } else if (option == "--seed") {
      char *end = nullptr;
      errno = 0;
      options.seed = strtoull(value, &end, 10);
      if (*value == '\0' || *value == '-' || *end != '\0' || errno != 0)
        return bad("--seed takes a number, not '" + std::string(value) + "'");
    } else if (option == "--commands") {
      if (!parseCount(value, 1, 1000, number))
        return bad("--commands takes 1 to 1000, not '" + std::string(value) + "'");
      options.commands = static_cast<int>(number);
    } else if (option == "--jobs") {
      if (!parseCount(value, 1, 256, number))
        return bad("--jobs takes 1 to 256, not '" + std::string(value) + "'");
      options.jobs = static_cast<int>(number);
    } else if (option == "--timeout") {
      char *end = nullptr;
      options.timeout = strtod(value, &end);
      if (*value == '\0' || *end != '\0' || !(options.timeout > 0 && options.timeout <= 3600))
        return bad("--timeout takes seconds from 0 to 3600, not '" + std::string(value) + "'");
    } else {
      std::string format = value;
      if (format == "text") {
        options.format = Format::text;
      } else if (format == "tap") {
        options.format = Format::tap;
      } else if (format == "junit") {
        options.format = Format::junit;
      } else if (format == "json") {
        options.format = Format::json;
      } else {
        return bad("--format takes text, tap, junit or json, not '" + format + "'");
      }
    }
  }
  if (!options.library.empty()) {
    if (i < argc) return bad("--tree LIBRARY.so and -- PROGRAM: give one of them");
    return true;
  }
  if (i + 1 >= argc)
    return bad(
        "nothing to check: give a program after --, as in bst-tester --check -- ./a.out, or --tree "
        "LIBRARY.so");
  options.program.assign(argv + i + 1, argv + argc);
  return true;
}

bool readScript(const std::string &file, Script &script) {
  std::string all;
  FILE *in = fopen(file.c_str(), "rb");
  int error = in == nullptr ? errno : 0;
  if (in != nullptr) {
    char chunk[1 << 16];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) all.append(chunk, got);
    if (ferror(in)) error = errno != 0 ? errno : EIO;  // a folder opens, then fails to read
    fclose(in);
  }
  if (error != 0) {
    fprintf(stderr, "error: --check: cannot read script '%s': %s\n", file.c_str(), strerror(error));
    return false;
  }
  script.name = "script " + file;
  size_t from = 0;
  while (from < all.size()) {
    size_t end = all.find('\n', from);
    if (end == std::string::npos) end = all.size();
    script.lines.push_back(all.substr(from, end - from));
    from = end + 1;
  }
  return true;
}

// ---- Reports ---------------------------------------------------------------------------

std::string xmlEscaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string jsonString(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void writeReport(const Options &options, const std::string &note, const std::vector<Verdict> &verdicts) {
  size_t failed = 0;
  for (const Verdict &verdict : verdicts) failed += verdict.passed ? 0 : 1;
  size_t passed = verdicts.size() - failed;
  std::string out;
  switch (options.format) {
    case Format::text:
      if (!note.empty()) out += note + "\n";
      for (const Verdict &verdict : verdicts) {
        if (verdict.passed || !note.empty()) continue;
        out += "FAIL " + verdict.name + ": " + verdict.message + "\n" + indented(verdict.report, "  ", 1000) +
               "\n";
      }
      out += std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n";
      break;
    case Format::tap:
      out += "TAP version 13\n1.." + std::to_string(verdicts.size()) + "\n";
      if (!note.empty()) out += "# " + note + "\n";
      for (size_t i = 0; i < verdicts.size(); i++) {
        const Verdict &verdict = verdicts[i];
        out += std::string(verdict.passed ? "ok " : "not ok ") + std::to_string(i + 1) + " - " +
               verdict.name + "\n";
        if (verdict.passed) continue;
        out += "  ---\n  message: " + jsonString(verdict.message) + "\n";
        if (!verdict.report.empty()) out += "  report: |\n" + indented(verdict.report, "    ", 1000);
        out += "  ...\n";
      }
      break;
    case Format::junit:
      out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" +
             std::to_string(verdicts.size()) + "\" failures=\"" + std::to_string(failed) +
             "\">\n<testsuite name=\"bst-tester --check\" tests=\"" + std::to_string(verdicts.size()) +
             "\" failures=\"" + std::to_string(failed) + "\">\n";
      if (!note.empty()) out += "<system-out>" + xmlEscaped(note) + "</system-out>\n";
      for (const Verdict &verdict : verdicts) {
        out += "<testcase classname=\"bst-tester.check\" name=\"" + xmlEscaped(verdict.name) + "\"";
        if (verdict.passed) {
          out += "/>\n";
        } else {
          out += "><failure message=\"" + xmlEscaped(verdict.message) + "\">" + xmlEscaped(verdict.report) +
                 "</failure></testcase>\n";
        }
      }
      out += "</testsuite>\n</testsuites>\n";
      break;
    case Format::json:
      out += "{\n  \"score\": " + std::to_string(passed) + ",\n";
      if (!note.empty()) out += "  \"output\": " + jsonString(note) + ",\n";
      out += "  \"tests\": [";
      for (size_t i = 0; i < verdicts.size(); i++) {
        const Verdict &verdict = verdicts[i];
        out += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + jsonString(verdict.name) +
               ", \"score\": " + (verdict.passed ? "1" : "0") + ", \"max_score\": 1, \"status\": \"" +
               (verdict.passed ? "passed" : "failed") + "\", \"output\": " +
               jsonString(verdict.passed ? "" : verdict.message + "\n" + verdict.report) + "}";
      }
      out += "\n  ]\n}\n";
      break;
  }
  fwrite(out.data(), 1, out.size(), stdout);
  fflush(stdout);
}

// ---- Jobs ------------------------------------------------------------------------------

// Verdicts as a worker sends them: the script's index and whether it passed,
// then the message and the report, each a length and its bytes.
void putNumber(std::string &out, uint64_t number) {
  char bytes[sizeof number];
  memcpy(bytes, &number, sizeof number);
  out.append(bytes, sizeof bytes);
}

bool takeNumber(const std::string &in, size_t &at, uint64_t &number) {
  if (in.size() - at < sizeof number) return false;
  memcpy(&number, in.data() + at, sizeof number);
  at += sizeof number;
  return true;
}

bool takeText(const std::string &in, size_t &at, std::string &text) {
  uint64_t length = 0;
  if (!takeNumber(in, at, length) || in.size() - at < length) return false;
  text = in.substr(at, length);
  at += length;
  return true;
}

// Each script's verdict, from `jobs` worker processes that take every
// jobs-th script each. Processes, not threads: a fork in a threaded process
// makes every other thread fault on the pages it writes next, and the
// check forks twice a script.
std::vector<Verdict> checkAll(const std::vector<Script> &scripts, int jobs,
                              const std::function<Verdict(size_t)> &checkOne) {
  std::vector<Verdict> verdicts(scripts.size());
  std::vector<bool> done(scripts.size(), false);
  size_t workers = std::min(static_cast<size_t>(jobs), scripts.size());
  struct Worker {
    pid_t pid;
    int fd;
    std::string got;
  };
  std::vector<Worker> started;
  for (size_t k = 0; workers > 1 && k < workers; k++) {
    int fds[2];
    if (pipe(fds) != 0) break;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      for (size_t i = k; i < scripts.size(); i += workers) {
        Verdict verdict = checkOne(i);
        std::string bytes;
        putNumber(bytes, i);
        putNumber(bytes, verdict.passed ? 1 : 0);
        putNumber(bytes, verdict.message.size());
        bytes += verdict.message;
        putNumber(bytes, verdict.report.size());
        bytes += verdict.report;
        writeAll(fds[1], bytes);
      }
      _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      break;
    }
    started.push_back({pid, fds[0], ""});
  }
  if (started.size() == workers && workers > 1) {
    std::vector<struct pollfd> fds;
    for (const Worker &worker : started) fds.push_back({worker.fd, POLLIN, 0});
    char chunk[1 << 16];
    for (size_t open = fds.size(); open > 0;) {
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
      for (size_t k = 0; k < fds.size(); k++) {
        if (fds[k].fd < 0 || fds[k].revents == 0) continue;
        ssize_t got = read(fds[k].fd, chunk, sizeof chunk);
        if (got > 0) {
          started[k].got.append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          close(fds[k].fd);
          fds[k].fd = -1;
          open--;
        }
      }
    }
    for (const Worker &worker : started) {
      waitpid(worker.pid, nullptr, 0);
      size_t at = 0;
      uint64_t index = 0;
      uint64_t passed = 0;
      std::string message;
      std::string report;
      while (takeNumber(worker.got, at, index) && takeNumber(worker.got, at, passed) &&
             takeText(worker.got, at, message) && takeText(worker.got, at, report) &&
             index < scripts.size()) {
        verdicts[index] = {scripts[index].name, passed == 1, message, report};
        done[index] = true;
      }
    }
  } else {
    for (const Worker &worker : started) {  // not all of them started: the check goes on alone
      kill(worker.pid, SIGKILL);
      close(worker.fd);
      waitpid(worker.pid, nullptr, 0);
    }
  }
  // What no worker told: checked here.
  for (size_t i = 0; i < scripts.size(); i++) {
    if (!done[i]) verdicts[i] = checkOne(i);
  }
  return verdicts;
}

}  // namespace

int runCheck(int argc, char **argv) {
  Options options;
  if (!readOptions(argc, argv, options)) return 2;
  std::vector<Script> scripts;
  for (const std::string &file : options.scriptFiles) {
    scripts.emplace_back();
    if (!readScript(file, scripts.back())) return 2;
  }
  long long randomScripts = options.randomScripts >= 0    ? options.randomScripts
                            : options.scriptFiles.empty() ? 200
                                                          : 0;
  for (long long n = 1; n <= randomScripts; n++) {
    scripts.push_back({"random script " + std::to_string(n) + " of seed " + std::to_string(options.seed),
                       generateScript(options.seed, static_cast<uint64_t>(n), options.commands)});
  }

  std::string self = ownExecutable();
  if (self.empty())
    self = findExecutable(argv[0] != nullptr ? argv[0] : "");  // as started: a path, or a name in PATH
  // valgrind runs a file, not the link to the running one (/proc/self/exe).
  char target[4096];
  ssize_t length = readlink(self.c_str(), target, sizeof target);
  if (length > 0 && static_cast<size_t>(length) < sizeof target && target[0] == '/')
    self.assign(target, static_cast<size_t>(length));
  if (self.empty()) {
    fprintf(stderr, "error: --check: cannot find this program's own executable to run it\n");
    return 2;
  }
  // With --tree both sides are this shell, each writing its tree's shape on
  // descriptor 3 at every prompt, the other on the library.
  bool tree = !options.library.empty();
  RunPipes shapes;
  shapes.shapes = true;
  Side ours{self, {"bst-tester"}, {}};
  Side theirs;
  if (tree) {
    ours = {self, {"bst-tester", "--shapes", "3"}, shapes};
    theirs = {self, {"bst-tester", "--tree", options.library, "--shapes", "3"}, shapes};
  } else {
    theirs = {findExecutable(options.program[0]), options.program, {}};
    if (theirs.path.empty()) {
      fprintf(stderr, "error: --check: cannot run '%s': no such executable file\n",
              options.program[0].c_str());
      return 2;
    }
  }
  std::string theirName = tree ? options.library : options.program[0];
  signal(SIGPIPE, SIG_IGN);  // a side that stops reading must not end the check
  RunLimits limits;
  limits.seconds = options.timeout;
#if defined(__SANITIZE_ADDRESS__)
  limits.limitMemory = false;  // AddressSanitizer's shadow memory: terabytes of writable mappings
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  limits.limitMemory = false;
#endif
#endif

  // Their banner and prompt first: when they are not ours, every script
  // differs at its first line, and the report says so once. The shell on a
  // library that it cannot use says why in one line and ends.
  RunPipes probePipes = theirs.pipes;
  probePipes.errors = true;
  RunResult probe = runChild(theirs.path, theirs.argv, "", limits, probePipes);
  if (probe.end == RunEnd::notStarted) {
    fprintf(stderr, "error: --check: cannot run '%s': %s\n", theirName.c_str(), strerror(probe.status));
    return 2;
  }
  std::string note;
  std::string expected = std::string(BANNER) + PROMPT;
  if (tree && probe.output.compare(0, expected.size(), expected) != 0) {
    std::string why = probe.errors.substr(0, probe.errors.find('\n'));
    if (why.compare(0, 7, "error: ") == 0) why.erase(0, 7);
    if (why.empty()) why = "the shell on it did not start";
    fprintf(stderr, "error: --check: cannot use '%s': %s\n", visible(theirName).c_str(),
            visible(why).c_str());
    return 2;
  }
  RunLimits theirLimits = limits;
  if (options.memcheck) {
    std::string valgrind = findExecutable("valgrind");
    if (valgrind.empty()) {
      fprintf(stderr, "error: --check: --memcheck needs valgrind, which is not installed\n");
      return 2;
    }
    std::vector<std::string> argvUnder = {"valgrind",
                                          "-q",
                                          "--leak-check=full",
                                          "--show-leak-kinds=definite,indirect",
                                          "--errors-for-leak-kinds=definite,indirect",
                                          "--error-exitcode=" + std::to_string(MEMCHECK_STATUS),
                                          theirs.path};
    argvUnder.insert(argvUnder.end(), theirs.argv.begin() + 1, theirs.argv.end());
    theirs.path = valgrind;
    theirs.argv = argvUnder;
    theirs.pipes.errors = true;                     // valgrind's report, its lines marked "==PID=="
    theirLimits.seconds = options.timeout * 3 + 5;  // its start, and the program run several times slower
    RunResult under = runChild(theirs.path, theirs.argv, "", theirLimits, theirs.pipes);
    // A program that starts as ours but not under valgrind: valgrind cannot run it.
    if (under.output.compare(0, expected.size(), expected) != 0 &&
        probe.output.compare(0, expected.size(), expected) == 0) {
      std::string why = under.errors.substr(0, under.errors.find('\n'));
      fprintf(stderr, "error: --check: valgrind cannot run '%s': %s\n", visible(theirName).c_str(),
              visible(why.empty() ? "it printed nothing" : why).c_str());
      return 2;
    }
  }
  if (probe.output.compare(0, expected.size(), expected) != 0) {
    std::string shown;  // on one line: its line ends shown as \n
    for (char byte : probe.output.substr(0, 60))
      shown += byte == '\n' ? std::string("\\n") : std::string(1, byte);
    note =
        "'" + visible(theirName) +
        "' does not start as this program does (its banner and prompt): on an empty script it " +
        (probe.output.empty() ? std::string("printed nothing")
                              : "printed \"" + visible(shown) + (probe.output.size() > 60 ? "...\"" : "\"")) +
        (probe.end == RunEnd::signalled ? " and was killed by " + signalName(probe.status) : "") +
        (probe.end == RunEnd::timedOut ? " and did not end within the timeout" : "") +
        "; every script differs at its first line.";
  }

  ScriptCheck checker(ours, theirs, limits, theirLimits);
  auto checkOne = [&](size_t i) -> Verdict {
    if (!note.empty())
      return {scripts[i].name, false, "differs at its first line: the banner is not this program's", ""};
    return checker.check(scripts[i]);
  };
  int jobs = options.jobs > 0 ? options.jobs : static_cast<int>(std::thread::hardware_concurrency());
  std::vector<Verdict> verdicts = checkAll(scripts, std::max(jobs, 1), checkOne);

  writeReport(options, note, verdicts);
  for (const Verdict &verdict : verdicts) {
    if (!verdict.passed) return 1;
  }
  return note.empty() ? 0 : 1;
}
