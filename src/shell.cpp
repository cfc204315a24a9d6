// SPDX-License-Identifier: MIT
// The command shell: options, the prompt-and-read loop, the tokenizer, the
// command table and one handler per command. Everything here but main is
// file-local.

// The tokenizer's assertions report a failed allocation in every build type,
// so they must survive a release build's NDEBUG.
#undef NDEBUG
#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include "bst.h"
#include "check.h"
#include "export.h"
#include "line_editor.h"
#include "line_input.h"
#include "out_of_memory.h"
#include "pager.h"
#include "platform.h"
#include "teach.h"
#include "terminal.h"
#include "tree_module.h"

#define CMD_BUF_LEN 1024  // the size handed to one read: 1023 characters and a NUL
static_assert(CMD_BUF_LEN == LONGEST_LINE + 1, "one read takes the line input's longest line");

// A command handler gets the address of the shell's tree pointer, the number
// of words on the line (the command word included) and the words themselves.
typedef void (*CommandHandler)(struct node **t, int argc, char **argv);

typedef struct command {
  const char *code;     // the command word, matched whole and case-sensitively
  CommandHandler fn;    // NULL for "?" and "q", which the loop handles itself
  const char *argHint;  // the arguments as shown by the help and usage lines
  const char *helpMsg;  // one line for the help listing
} Command;

static void runInsert(struct node **t, int argc, char **argv);
static void runDelete(struct node **t, int argc, char **argv);
static void runFind(struct node **t, int argc, char **argv);
static void runPrint(struct node **t, int argc, char **argv);
static void runSize(struct node **t, int argc, char **argv);
static void runHeight(struct node **t, int argc, char **argv);
static void runPrune(struct node **t, int argc, char **argv);
static void runInOrder(struct node **t, int argc, char **argv);
static void runPreOrder(struct node **t, int argc, char **argv);
static void runPostOrder(struct node **t, int argc, char **argv);

// Row order is the order of the help listing and of the search.
static const Command COMMANDS[] = {
    {.code = "+", .fn = runInsert, .argHint = "<num>...", .helpMsg = "insert values in the given order"},
    {.code = "-", .fn = runDelete, .argHint = "<num>", .helpMsg = "delete a value"},
    {.code = "f", .fn = runFind, .argHint = "<num>", .helpMsg = "check if a value is in the BST"},
    {.code = "p", .fn = runPrint, .argHint = "", .helpMsg = "print the BST"},
    {.code = "s", .fn = runSize, .argHint = "", .helpMsg = "get the size of the BST"},
    {.code = "h", .fn = runHeight, .argHint = "", .helpMsg = "get the height of the BST"},
    {.code = "r", .fn = runPrune, .argHint = "<lo> <hi>", .helpMsg = "remove values outside of [lo, hi]"},
    {.code = "I", .fn = runInOrder, .argHint = "", .helpMsg = "print the in-order traversal of the BST"},
    {.code = "P", .fn = runPreOrder, .argHint = "", .helpMsg = "print the pre-order traversal of the BST"},
    {.code = "O", .fn = runPostOrder, .argHint = "", .helpMsg = "print the post-order traversal of the BST"},
    {.code = "?", .fn = NULL, .argHint = "", .helpMsg = "show this message"},
    {.code = "q", .fn = NULL, .argHint = "", .helpMsg = "quit"},
};
static_assert(std::size(COMMANDS) == 12, "the command table holds 12 rows");

static void runUndo(struct node **t, int argc, char **argv);
static void runRedo(struct node **t, int argc, char **argv);
static void runWrite(struct node **t, int argc, char **argv);
static void runNarration(struct node **t, int argc, char **argv);
static void runDrawing(struct node **t, int argc, char **argv);
static void runGenerate(struct node **t, int argc, char **argv);
static void runSuccessor(struct node **t, int argc, char **argv);
static void runPredecessor(struct node **t, int argc, char **argv);
static void runMin(struct node **t, int argc, char **argv);
static void runMax(struct node **t, int argc, char **argv);
static void runLevelOrder(struct node **t, int argc, char **argv);

// The commands of teaching mode, looked up only with --teach, after COMMANDS.
static const Command TEACH_COMMANDS[] = {
    {.code = "u", .fn = runUndo, .argHint = "", .helpMsg = "undo the last change to the BST"},
    {.code = "U", .fn = runRedo, .argHint = "", .helpMsg = "redo the last change undone"},
    {.code = "w",
     .fn = runWrite,
     .argHint = "<file> [fmt] [plain]",
     .helpMsg = "write the BST to file (- for output): dot, svg or text"},
    {.code = "n", .fn = runNarration, .argHint = "", .helpMsg = "turn the narration (# lines) off or on"},
    {.code = "a", .fn = runDrawing, .argHint = "", .helpMsg = "turn a drawing after each change on or off"},
    {.code = "g",
     .fn = runGenerate,
     .argHint = "<kind> <n> [seed]",
     .helpMsg = "replace the BST: random, sorted, zigzag or perfect"},
    {.code = "succ",
     .fn = runSuccessor,
     .argHint = "<num>",
     .helpMsg = "find the in-order successor of a value"},
    {.code = "pred",
     .fn = runPredecessor,
     .argHint = "<num>",
     .helpMsg = "find the in-order predecessor of a value"},
    {.code = "min", .fn = runMin, .argHint = "", .helpMsg = "find the smallest value"},
    {.code = "max", .fn = runMax, .argHint = "", .helpMsg = "find the largest value"},
    {.code = "L",
     .fn = runLevelOrder,
     .argHint = "",
     .helpMsg = "print the level-order traversal of the BST"},
};

// The fuzz target runs main many times in one process: main and
// processOptions set every one of these afresh, and currCommand is always
// set before it is read.
static bool ECHO = false;                  // -e: write every line read back out
static bool TEACH = false;                 // --teach: explain each step; u, U and w
static const Command *currCommand = NULL;  // the row being run, for showCmdHelp
static bool atTerminal = false;            // standard input and output are both terminals
static int writeFailure = 0;               // errno of the first failed write; 0 while none failed
static TreeOps TREE = OWN_TREE;            // what the commands call: ours, or --tree's library
static bool TREE_LOADED = false;           // --tree: TREE is a library's
static int SHAPES_FD = -1;                 // --shapes: where the tree's shape goes before each prompt

// ---- Output ------------------------------------------------------------------

// A script's answers go out in blocks of the size that suits what standard
// output is (a pipe, a file), and its drawings in the writes that suit it; a
// terminal keeps its line buffering. Done once
// per process, before any output: the fuzz harness calls main again, and a
// stream's buffer may be set only before its first use.
static void setUpOutput() {
  static char outputBuffer[1 << 20];  // the largest block; a smaller one touches only its first pages
  static bool done = false;
  if (done) return;
  done = true;
  if (isatty(STDOUT_FILENO)) return;
  size_t size = outputBlockSize(STDOUT_FILENO);
  if (size > sizeof outputBuffer) size = sizeof outputBuffer;
  setvbuf(stdout, outputBuffer, _IOFBF, size);
  bstSetDrawingWrites(drawingWriteSize(STDOUT_FILENO));
}

// Notes the cause of the first failed write to standard output, which errno
// still holds right after it: called after each command and after the last
// flush.
static void noteWriteFailure() {
  if (writeFailure == 0 && ferror(stdout)) writeFailure = errno != 0 ? errno : EIO;
}

// Flushes standard output and tells whether everything written to it has gone
// out. When not, reports the cause once on standard error: a run whose
// answers were lost must not end as a success.
static bool outputIsWritten() {
  fflush(stdout);  // a flush that fails sets the error indicator
  noteWriteFailure();
  if (!ferror(stdout)) return true;
  fprintf(stderr, "error: cannot write output: %s\n", strerror(writeFailure));
  return false;
}

// Tells whether standard input was read to its end. When a read failed
// instead, reports the cause on standard error: the commands after it were
// never run.
static bool inputIsRead() {
  if (inputError() == 0) return true;
  fprintf(stderr, "error: cannot read input: %s\n", strerror(inputError()));
  return false;
}

// ---- Options, banner and help ----------------------------------------------

// -h and --help.
static void showUsage(const char *progName) {
  printf(
      "Usage: %s [options]...\n"
      "Options:\n"
      "    -h      show this help message\n"
      "    -e      echo - echo all commands\n",
      progName);
}

#ifndef BST_TESTER_VERSION  // the build sets it from the project's version
#define BST_TESTER_VERSION "(version unknown)"
#endif

static void showVersion() { printf("bst-tester %s\n", BST_TESTER_VERSION); }

// --help names the options beyond the two of -h.
static void showLongUsage(const char *progName) {
  showUsage(progName);
  printf("    --teach teaching mode: each step explained; u, U, w, n, a, g, succ, pred, min, max, L\n");
  printf(
      "    --tree LIBRARY.so\n"
      "            run the commands on a tree module in C loaded from LIBRARY.so (struct node, bst...)\n");
  fputs(CHECK_USAGE, stdout);
}

// Ends the run before the banner: a program that cannot run as asked says so
// in one line on standard error.
[[noreturn]] static void refuseOptions(const std::string &why) {
  fprintf(stderr, "error: %s\n", why.c_str());
  exit(2);
}

// A file descriptor's number, open in this process.
static int openDescriptor(const char *word) {
  int fd = -1;
  const char *end = word + strlen(word);
  std::from_chars_result parsed = std::from_chars(word, end, fd);
  if (*word == '\0' || parsed.ec != std::errc() || parsed.ptr != end || fd < 0) {
    refuseOptions(std::string("--shapes needs a file descriptor's number, not '") + word + "'");
  }
  if (fcntl(fd, F_GETFD) == -1)
    refuseOptions("--shapes: file descriptor " + std::string(word) + " is not open");
  return fd;
}

static void processOptions(int argc, char **argv) {
  ECHO = false;
  TEACH = false;
  TREE = OWN_TREE;
  TREE_LOADED = false;
  SHAPES_FD = -1;
  if (checkAsked(argc, argv)) exit(runCheck(argc, argv));  // --check before any "--"
  const char *library = NULL;
  const char *shapes = NULL;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      if (argv[i][1] == '-') {
        showLongUsage(argv[0]);
      } else {
        showUsage(argv[0]);
      }
      exit(outputIsWritten() ? 0 : 1);
    }
    if (strcmp(argv[i], "--version") == 0) {
      showVersion();
      exit(outputIsWritten() ? 0 : 1);
    }
    if (strcmp(argv[i], "-e") == 0) ECHO = true;
    if (strcmp(argv[i], "--teach") == 0) TEACH = true;
    // Each takes the next argument, whatever it is.
    bool takesWord = strcmp(argv[i], "--tree") == 0 || strcmp(argv[i], "--shapes") == 0;
    if (takesWord && i + 1 == argc) refuseOptions(std::string(argv[i]) + " needs an argument");
    if (strcmp(argv[i], "--tree") == 0) library = argv[++i];
    // --shapes FD is the check's, which reads a tree's shape after every
    // command through it; no user is meant to type it.
    if (strcmp(argv[i], "--shapes") == 0) shapes = argv[++i];
  }
  if (library != NULL && TEACH)
    refuseOptions("--teach cannot be used with --tree: the narration follows this program's own tree");
  if (shapes != NULL) SHAPES_FD = openDescriptor(shapes);
  if (library != NULL) {
    std::string failure = loadTreeModule(library, &TREE);
    if (!failure.empty()) refuseOptions(failure);
    TREE_LOADED = true;
  }
}

static void showWelcomeMessage() {
  printf("Interactive BST Tester\n");
  printf("Enter ? to see the list of commands.\n");
}

static void showHelp() {
  printf("Commands:\n");
  for (const Command &row : COMMANDS) {
    printf("%5s %-18s %s\n", row.code, row.argHint, row.helpMsg);
  }
  printf("\n");
  if (!TEACH) return;
  printf("Teaching mode:\n");
  for (const Command &row : TEACH_COMMANDS) {
    printf("%5s %-18s %s\n", row.code, row.argHint, row.helpMsg);
  }
  printf("\n");
}

static void showCmdHelp() { printf("Usage: %s %s\n", currCommand->code, currCommand->argHint); }

constexpr int ANY_NUMBER = INT_MAX;  // of words: "+" takes as many values as a line holds

// True when the line holds from fewest to most words, the command word
// included; otherwise prints the command's usage line. Every handler asks
// first, before it looks at any word.
static bool wordCountFits(int argc, int fewest, int most) {
  if (argc >= fewest && argc <= most) return true;
  showCmdHelp();
  return false;
}

// ---- Reading and splitting lines --------------------------------------------

// Prints the prompt and reads one line, which always ends in a newline (but
// for one that begins with a NUL byte). Returns 0 at end of input, on a read
// error, and when the output cannot be written. With --shapes, the shape of
// tree goes out first.
static int getCommand(char *buf, const struct node *tree) {
  if (SHAPES_FD >= 0) writeShapeLine(SHAPES_FD, tree);
  if (!readLine(buf, PROMPT)) return 0;
  int len = static_cast<int>(strlen(buf));
  if (len > 0 && buf[len - 1] != '\n') {  // the last line, or one cut at 1023 characters
    buf[len] = '\n';
    buf[len + 1] = '\0';
  }
  return 1;
}

// An assertion aborts without flushing stdio: before one reports a failed
// allocation, the answers already given go out.
static void flushIfMissing(const void *block) {
  if (block == NULL) fflush(stdout);
}

// Splits s at blanks, tabs and newlines (SEPARATORS, the only ones) into a
// NULL-terminated array of heap copies, storing their number in *ntokens.
// Never returns NULL: a failed allocation fails an assertion.
static char **tokenize(char *s, int *ntokens) {
  *ntokens = 0;
  // One pass counts the words and keeps where the first 64 are, so the array
  // is allocated once at its exact size: never grown, and no worst-case block
  // for the allocator to split. Words past the 64th are found again after the
  // count. 64 keep the frame at 1 KiB: a frame for all of a read's words (8
  // KiB) would push every call below the command loop two pages deeper.
  struct Word {
    const char *start;
    size_t length;
  };
  Word words[64];
  size_t count = 0;
  const char *rest = s;  // where the words not in words start
  for (const char *p = s;;) {
    while (isSeparator(*p)) p++;
    if (*p == '\0') break;
    const char *start = p;
    while (*p != '\0' && !isSeparator(*p)) p++;
    if (count < std::size(words)) {
      words[count] = {start, static_cast<size_t>(p - start)};
      rest = p;
    }
    count++;
  }
  char **tokens = static_cast<char **>(malloc((count + 1) * sizeof(char *)));
  flushIfMissing(tokens);
  assert(tokens != NULL);
  for (size_t i = 0; i < count; i++) {
    Word word = words[i < std::size(words) ? i : 0];
    if (i >= std::size(words)) {
      while (isSeparator(*rest)) rest++;
      word.start = rest;
      while (*rest != '\0' && !isSeparator(*rest)) rest++;
      word.length = static_cast<size_t>(rest - word.start);
    }
    char *token = strndup(word.start, word.length);
    flushIfMissing(token);
    assert(token != NULL);
    tokens[(*ntokens)++] = token;
  }
  tokens[*ntokens] = NULL;
  return tokens;
}

static void freeTokens(char **tokens) {
  for (int i = 0; tokens[i] != NULL; i++) free(tokens[i]);
  free(tokens);
}

// ---- Value commands ----------------------------------------------------------

// Prints prefix, value in decimal and suffix as one write, without parsing a
// format: the result lines of "+", "-" and "f" are the most frequent output,
// and a short run whose lines all come this way never reaches printf's code.
static void showValueLine(std::string_view prefix, int value, std::string_view suffix) {
  char line[64];
  memcpy(line, prefix.data(), prefix.size());
  char *digitsEnd = std::to_chars(line + prefix.size(), line + sizeof line, value).ptr;
  memcpy(digitsEnd, suffix.data(), suffix.size());
  fwrite(line, 1, static_cast<size_t>(digitsEnd - line) + suffix.size(), stdout);
}

// A valid value is, after any leading white space, an optional sign and
// decimal digits naming an int, with nothing after them.
static bool parseValue(const char *token, int *value) {
  const char *p = token;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;  // white space as isspace has it
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (*p < '0' || *p > '9') return false;
  long long magnitude = 0;  // checked at every digit, so it cannot overflow
  for (; *p >= '0' && *p <= '9'; p++) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > 2147483648LL) return false;
  }
  if (*p != '\0') return false;
  long long parsed = negative ? -magnitude : magnitude;
  if (parsed > INT_MAX) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Converts a value token, or prints the error line naming it.
static bool checkValue(const char *token, int *value) {
  if (parseValue(token, value)) return true;
  printf("Error: Invalid value '%s'\n", terminalForm(token));
  return false;
}

static void runInsert(struct node **t, int argc, char **argv) {
  if (!wordCountFits(argc, 2, ANY_NUMBER)) return;
  int elem = 0;
  // All values are checked before any is inserted, and each is parsed once:
  // the check keeps what it converted. A line holds at most 512 words.
  int values[(CMD_BUF_LEN + 2) / 2];
  assert(static_cast<size_t>(argc) <= std::size(values));
  for (int i = 1; i < argc; i++) {
    if (!checkValue(argv[i], &values[i])) return;
  }
  for (int i = 1; i < argc; i++) {
    elem = values[i];
    teachBeforeInsert(*t, elem, i == 1);
    *t = TREE.insert(*t, elem);
    showValueLine("Inserted ", elem, "\n");
    teachExplain();
  }
}

static void runDelete(struct node **t, int argc, char **argv) {
  if (!wordCountFits(argc, 2, 2)) return;
  int elem = 0;
  if (!checkValue(argv[1], &elem)) return;
  teachBeforeDelete(*t, elem);
  *t = TREE.remove(*t, elem);
  showValueLine("Deleted ", elem, "\n");  // whether or not it was held
  teachExplain();
}

static void runFind(struct node **t, int argc, char **argv) {
  if (!wordCountFits(argc, 2, 2)) return;
  int elem = 0;
  if (!checkValue(argv[1], &elem)) return;
  teachBeforeFind(*t, elem);
  bool result = TREE.search(*t, elem);
  showValueLine("", elem, result ? " is in the BST\n" : " is not in the BST\n");
  teachExplain();
}

static void runPrune(struct node **t, int argc, char **argv) {
  if (!wordCountFits(argc, 3, 3)) return;
  int lo = 0;
  int hi = 0;
  if (!checkValue(argv[1], &lo) || !checkValue(argv[2], &hi)) return;
  teachBeforePrune(*t, lo, hi);
  *t = TREE.prune(*t, lo, hi);  // lo above hi is allowed: it keeps nothing
  showValueLine("Pruned values outside of [", lo, ", ");
  showValueLine("", hi, "]\n");
  teachExplain();
}

// ---- Report commands ---------------------------------------------------------

static void runPrint(struct node **t, int argc, char **) {
  if (!wordCountFits(argc, 1, 1)) return;
  if (TREE.show != NULL) return TREE.show(*t);
  // A library's tree is drawn by ours only when it is a tree: a cycle would
  // be drawn without end, a node linked twice as two.
  const struct node *twice = TREE_LOADED ? nodeReachedTwice(*t) : NULL;
  if (twice != NULL) {
    printf("Error: the BST reaches the node of %d twice: it cannot be drawn\n", twice->value);
  } else if (atTerminal) {
    if (!teachShowMarked(*t)) showBstAtTerminal(*t);
  } else {
    bstShow(*t);
  }
}

static void runSize(struct node **t, int argc, char **) {
  if (!wordCountFits(argc, 1, 1)) return;
  int numNodes = TREE.size(*t);
  showValueLine("The BST contains ", numNodes, numNodes == 1 ? " node\n" : " nodes\n");
}

static void runHeight(struct node **t, int argc, char **) {
  if (!wordCountFits(argc, 1, 1)) return;
  int height = TREE.height(*t);
  showValueLine("The height of the BST is ", height, "\n");
}

// Prints one traversal line: its title, the values, each followed by a blank.
// Ours at a terminal, Ctrl-C stops; a library's (theirs, when not NULL) runs
// to its end.
static void showTraversal(struct node *tree, const char *title, bool (*traverse)(struct node *, bool (*)()),
                          void (*theirs)(struct node *)) {
  fputs(title, stdout);
  if (theirs != NULL) {
    theirs(tree);
  } else {
    traverse(tree, atTerminal ? outputInterrupted : NULL);
  }
  printf("\n");
}

static void runInOrder(struct node **t, int argc, char **) {
  if (!wordCountFits(argc, 1, 1)) return;
  showTraversal(*t, "In-order traversal: ", bstInOrderUntil, TREE.inOrder);
}

static void runPreOrder(struct node **t, int argc, char **) {
  if (!wordCountFits(argc, 1, 1)) return;
  showTraversal(*t, "Pre-order traversal: ", bstPreOrderUntil, TREE.preOrder);
}

static void runPostOrder(struct node **t, int argc, char **) {
  if (!wordCountFits(argc, 1, 1)) return;
  showTraversal(*t, "Post-order traversal: ", bstPostOrderUntil, TREE.postOrder);
}

// ---- Teaching mode -----------------------------------------------------------

static void runUndo(struct node **t, int argc, char **) {
  if (wordCountFits(argc, 1, 1)) teachUndo(t);
}

static void runRedo(struct node **t, int argc, char **) {
  if (wordCountFits(argc, 1, 1)) teachRedo(t);
}

// w FILE [FORMAT] [plain]: the format named, or the file name's; the last
// path marked unless "plain"; "-" for standard output.
static void runWrite(struct node **t, int argc, char **argv) {
  if (!wordCountFits(argc, 2, 4)) return;
  const char *name = argv[1];
  ExportFormat format = exportFormatOfName(name);
  bool plain = strcmp(argv[argc - 1], "plain") == 0;
  int formatWords = argc - 2 - (plain ? 1 : 0);
  if (formatWords > 1 || (formatWords == 1 && !exportFormatNamed(argv[2], &format))) {
    if (formatWords == 1) {
      printf("Error: Invalid format '%s': dot, svg or text\n", terminalForm(argv[2]));
    } else {
      showCmdHelp();
    }
    return;
  }
  ExportMarks marks;
  const ExportMarks *shown = !plain && teachMarks(*t, &marks) ? &marks : NULL;
  if (strcmp(name, "-") == 0) {
    exportWrite(*t, format, shown, stdout);
    return;
  }
  int failure = exportTree(*t, name, format, shown);
  if (failure == ENOMEM) outOfMemory();  // as anywhere else in the run
  if (failure == 0) {
    printf("Wrote '%s'\n", terminalForm(name));
  } else if (failure == ENXIO && exportNamesFifo(name)) {
    printf("Error: cannot write '%s': no process reads it\n", terminalForm(name));
  } else {
    printf("Error: cannot write '%s': %s\n", terminalForm(name), strerror(failure));
  }
}

static void runNarration(struct node **, int argc, char **) {
  if (wordCountFits(argc, 1, 1)) teachToggleNarration();
}

static void runDrawing(struct node **, int argc, char **) {
  if (wordCountFits(argc, 1, 1)) teachToggleDrawing();
}

// g KIND COUNT [SEED]; the command as typed, its words one blank apart, for u.
static void runGenerate(struct node **t, int argc, char **argv) {
  if (!wordCountFits(argc, 3, 4)) return;
  int count = 0;
  int seed = 0;
  if (!checkValue(argv[2], &count) || (argc == 4 && !checkValue(argv[3], &seed))) return;
  std::string command = argv[0];
  for (int i = 1; i < argc; i++) command += std::string(" ") + argv[i];
  teachGenerate(t, argv[1], count, argc == 4, seed, command);
}

static void runNeighbour(struct node **t, int argc, char **argv, bool successor) {
  if (!wordCountFits(argc, 2, 2)) return;
  int value = 0;
  if (checkValue(argv[1], &value)) teachNeighbour(*t, value, successor);
}

static void runSuccessor(struct node **t, int argc, char **argv) { runNeighbour(t, argc, argv, true); }

static void runPredecessor(struct node **t, int argc, char **argv) { runNeighbour(t, argc, argv, false); }

static void runMin(struct node **t, int argc, char **) {
  if (wordCountFits(argc, 1, 1)) teachExtreme(*t, true);
}

static void runMax(struct node **t, int argc, char **) {
  if (wordCountFits(argc, 1, 1)) teachExtreme(*t, false);
}

static void runLevelOrder(struct node **t, int argc, char **) {
  if (wordCountFits(argc, 1, 1)) teachLevelOrder(*t);
}

// ---- The loop ----------------------------------------------------------------

// At a terminal: the line editor, which completes the command words.
static void startAtTerminal(struct node *const *tree) {
  static const char *commandWords[std::size(COMMANDS) + std::size(TEACH_COMMANDS)];
  size_t count = 0;
  for (const Command &row : COMMANDS) commandWords[count++] = row.code;
  if (TEACH) {
    for (const Command &row : TEACH_COMMANDS) commandWords[count++] = row.code;
  }
  startLineEditor(commandWords, count, tree);
}

// True when the two words are the same; for the short command words, with
// no call.
static bool sameWord(const char *a, const char *b) {
  for (; *a == *b; a++, b++) {
    if (*a == '\0') return true;
  }
  return false;
}

// The row of a command table for each first byte of a code, made from the
// table the first time it is asked: a command word is then compared with one
// row, not with every row. A first byte that two codes share leads to the
// whole table, searched in its order.
template <size_t ROWS>
struct CommandIndex {
  static constexpr unsigned char NONE = 0xff;
  static constexpr unsigned char SHARED = 0xfe;
  static_assert(ROWS < SHARED, "a row's number fits in a byte beside the two marks");
  unsigned char rowOf[256];

  explicit CommandIndex(const Command (&table)[ROWS]) {
    memset(rowOf, NONE, sizeof rowOf);
    for (size_t i = 0; i < ROWS; i++) {
      unsigned char &entry = rowOf[static_cast<unsigned char>(table[i].code[0])];
      entry = entry == NONE ? static_cast<unsigned char>(i) : SHARED;
    }
  }
};

// The row of TABLE whose code is word, or NULL when there is none.
template <const auto &TABLE>
static const Command *findCommand(const char *word) {
  static const CommandIndex index(TABLE);
  unsigned char row = index.rowOf[static_cast<unsigned char>(word[0])];
  if (row == index.NONE) return NULL;
  if (row != index.SHARED) return sameWord(word, TABLE[row].code) ? &TABLE[row] : NULL;
  for (const Command &candidate : TABLE) {
    if (sameWord(word, candidate.code)) return &candidate;  // the codes are distinct
  }
  return NULL;
}

// Runs the row whose code is the line's first word: its handler, or for
// "?" and "q", the rows without one, what the loop does itself. Returns
// false when no row has the word.
static bool runFromTable(const Command *row, struct node **t, int ntokens, char **tokens, bool *quit) {
  if (row == NULL) return false;
  if (row->fn != NULL) {
    currCommand = row;
    row->fn(t, ntokens, tokens);
  } else if (sameWord(row->code, "?")) {
    showHelp();
  } else {
    *quit = true;  // "q"
  }
  return true;
}

// Runs one line read: echoes it, splits it into words and runs the command
// they name. Returns true for "q".
static bool runLine(struct node **t, char *cmd) {
  if (ECHO) fputs(terminalForm(cmd), stdout);
  int ntokens = 0;
  char **tokens = tokenize(cmd, &ntokens);
  if (ntokens == 0) {
    free(tokens);  // it holds only its terminator
    return false;
  }
  const char *cmdName = tokens[0];
  bool quit = false;
  const Command *row = findCommand<COMMANDS>(cmdName);
  // None of the teaching mode's codes is in COMMANDS.
  if (row == NULL && TEACH) row = findCommand<TEACH_COMMANDS>(cmdName);
  bool validCommand = runFromTable(row, t, ntokens, tokens, &quit);
  if (!validCommand) printf("Unknown command '%s'\n", terminalForm(cmdName));
  freeTokens(tokens);
  return quit;
}

int main(int argc, char **argv) {
  // First, so that any C++ allocation that fails ends the run as a node does.
  std::set_new_handler(outOfMemory);
  writeFailure = 0;
  setUpOutput();
  processOptions(argc, argv);
  teachStart(TEACH);
  showWelcomeMessage();

  struct node *t = NULL;
  atTerminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  // Tab completes values from the tree, which a library's may not be: it
  // gets a library's tree only while that reaches no node twice.
  struct node *completedTree = NULL;
  if (atTerminal) startAtTerminal(TREE_LOADED ? &completedTree : &t);
  char cmd[CMD_BUF_LEN + 1] = {};  // 1023 characters, a newline put back, a NUL
  bool done = false;
  // A failed write ends the run before the next command; a failed read, as
  // the end of input does.
  while (!done && !ferror(stdout) && getCommand(cmd, t)) {
    done = runLine(&t, cmd);
    if (atTerminal && TREE_LOADED) completedTree = nodeReachedTwice(t) == NULL ? t : NULL;
    noteWriteFailure();
  }

  TREE.release(t);
  teachEnd();
  bool written = outputIsWritten();  // first, so the answers come before any read error
  bool read = inputIsRead();
  return written && read ? 0 : 1;
}
