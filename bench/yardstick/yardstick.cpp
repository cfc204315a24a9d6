// SPDX-License-Identifier: MIT
// THE BENCHMARK'S YARDSTICK, NOT THE PROGRAM.
//
// A plain textbook build of the shell, for the commands of workload W1 only
// ("+", "-", "f", "s", "h", "I", "q" and the loop): recursive tree operations,
// sscanf("%d%c") value checks, printf messages, fgets line reads and a
// strspn/strcspn/strndup tokenizer, each written the obvious way. It prints
// what the real shell prints for those commands, byte for byte, and exists
// only so that bench/run_bench.sh can say how much faster the real one runs.
// Nothing ships it, and nothing else should grow from it.

// The tokenizer's assertions stay on in a release build, as in the real shell.
#undef NDEBUG
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Commands are read from standard input one line at a time, split into heap-allocated tokens and
// matched by the first token against a table of handlers, which work on one binary search tree
// owned by main. Each handler checks its argument count and values before it touches the tree. The
// loop sets currCommand before calling a handler, because the usage message is built from it.
// Tokens live for one turn of the loop, the tree until the loop ends.
#define CMD_BUF_LEN 1024

struct node {
  int value;
  struct node *left;
  struct node *right;
};

// The handler gets the address of the root pointer, since an insert into an empty tree or a delete
// at the root changes the root itself. argv[0] is the command word, so argc is one more than the
// number of arguments.
typedef void (*CommandHandler)(struct node **t, int argc, char **argv);

typedef struct command {
  const char *code;
  CommandHandler fn;
  const char *argHint;
} Command;

static const Command *currCommand = NULL;
static bool ECHO = false;

// ---- Tree operations, recursive ----

static struct node *newNode(int val) {
  struct node *n = static_cast<struct node *>(malloc(sizeof(struct node)));
  if (n == NULL) {
    fprintf(stderr, "error: out of memory\n");
    exit(1);
  }
  n->value = val;
  n->left = NULL;
  n->right = NULL;
  return n;
}

// Returns the root of the subtree, which the caller must store back: that is how a new leaf gets
// linked to its parent. A value already held matches neither branch and leaves the tree unchanged.
static struct node *bstInsert(struct node *tree, int val) {
  if (tree == NULL) return newNode(val);
  if (val < tree->value) {
    tree->left = bstInsert(tree->left, val);
  } else if (val > tree->value) {
    tree->right = bstInsert(tree->right, val);
  }
  return tree;
}

static bool bstSearch(struct node *tree, int val) {
  if (tree == NULL) return false;
  if (val < tree->value) return bstSearch(tree->left, val);
  if (val > tree->value) return bstSearch(tree->right, val);
  return true;
}

static struct node *bstDelete(struct node *tree, int val) {
  if (tree == NULL) return NULL;
  if (val < tree->value) {
    tree->left = bstDelete(tree->left, val);
  } else if (val > tree->value) {
    tree->right = bstDelete(tree->right, val);
  } else if (tree->left == NULL) {
    struct node *right = tree->right;
    free(tree);
    return right;
  } else if (tree->right == NULL) {
    struct node *left = tree->left;
    free(tree);
    return left;
  } else {
    // With two children the node stays and takes the smallest value of its right subtree, which is
    // then deleted there. Deleting 5 from a root 5 with children 3 and 8, where 8 has left child
    // 6, puts 6 in the root and frees the old 6. The successor has no left child, so the second
    // delete ends in a simpler case.
    struct node *successor = tree->right;
    while (successor->left != NULL) successor = successor->left;
    tree->value = successor->value;
    tree->right = bstDelete(tree->right, successor->value);
  }
  return tree;
}

static void bstFree(struct node *tree) {
  if (tree == NULL) return;
  // Both subtrees go first, because the links to them are lost once the node is freed.
  bstFree(tree->left);
  bstFree(tree->right);
  free(tree);
}

static int bstSize(struct node *tree) {
  if (tree == NULL) return 0;
  return 1 + bstSize(tree->left) + bstSize(tree->right);
}

static int bstHeight(struct node *tree) {
  // An empty tree counts as -1, so that a single node comes out as 1 + -1 = 0.
  if (tree == NULL) return -1;
  int l = bstHeight(tree->left);
  int r = bstHeight(tree->right);
  return 1 + (l > r ? l : r);
}

static void bstInOrder(struct node *tree) {
  if (tree == NULL) return;
  bstInOrder(tree->left);
  printf("%d ", tree->value);
  bstInOrder(tree->right);
}

// ---- Handlers ----

static void showCmdHelp() { printf("Usage: %s %s\n", currCommand->code, currCommand->argHint); }

static void runInsert(struct node **t, int argc, char **argv) {
  int elem;
  char c;
  if (argc < 2) {
    showCmdHelp();
    return;
  }
  // Every value is checked before the first insert, so "+ 1 2 x" reports x and inserts nothing.
  for (int i = 1; i < argc; i++) {
    // The extra %c detects trailing characters: "12" converts one item and passes, "12x" converts
    // two and "x" none, so both are refused.
    if (sscanf(argv[i], "%d%c", &elem, &c) != 1) {
      printf("Error: Invalid value '%s'\n", argv[i]);
      return;
    }
  }
  for (int i = 1; i < argc; i++) {
    sscanf(argv[i], "%d", &elem);
    *t = bstInsert(*t, elem);
    printf("Inserted %d\n", elem);
  }
}

static void runDelete(struct node **t, int argc, char **argv) {
  int elem;
  char c;
  if (argc != 2) {
    showCmdHelp();
    return;
  }
  if (sscanf(argv[1], "%d%c", &elem, &c) != 1) {
    printf("Error: Invalid value '%s'\n", argv[1]);
    return;
  }
  *t = bstDelete(*t, elem);
  printf("Deleted %d\n", elem);
}

static void runFind(struct node **t, int argc, char **argv) {
  int elem;
  char c;
  if (argc != 2) {
    showCmdHelp();
    return;
  }
  if (sscanf(argv[1], "%d%c", &elem, &c) != 1) {
    printf("Error: Invalid value '%s'\n", argv[1]);
    return;
  }
  bool result = bstSearch(*t, elem);
  printf("%d is%s in the BST\n", elem, result ? "" : " not");
}

static void runSize(struct node **t, int argc, char **) {
  if (argc != 1) {
    showCmdHelp();
    return;
  }
  int numNodes = bstSize(*t);
  printf("The BST contains %d %s\n", numNodes, numNodes == 1 ? "node" : "nodes");
}

static void runHeight(struct node **t, int argc, char **) {
  if (argc != 1) {
    showCmdHelp();
    return;
  }
  printf("The height of the BST is %d\n", bstHeight(*t));
}

static void runInOrder(struct node **t, int argc, char **) {
  if (argc != 1) {
    showCmdHelp();
    return;
  }
  printf("In-order traversal: ");
  bstInOrder(*t);
  printf("\n");
}

#define NUM_COMMANDS 6

static const Command COMMANDS[NUM_COMMANDS] = {
    {"+", runInsert, "<num>..."}, {"-", runDelete, "<num>"}, {"f", runFind, "<num>"},
    {"s", runSize, ""},           {"h", runHeight, ""},      {"I", runInOrder, ""},
};

// ---- Reading and splitting ----

static int getCommand(char *buf) {
  printf("> ");
  if (fgets(buf, CMD_BUF_LEN, stdin) == NULL) return 0;
  int len = static_cast<int>(strlen(buf));
  // Input may end without a newline; one is added so that an echoed line is still complete. fgets
  // stores at most CMD_BUF_LEN - 1 characters, so the newline and NUL fit in main's buffer of
  // CMD_BUF_LEN + 1.
  if (len > 0 && buf[len - 1] != '\n') {
    buf[len] = '\n';
    buf[len + 1] = '\0';
  }
  return 1;
}

static char **tokenize(char *s, int *ntokens) {
  const char *separators = " \t\n";
  *ntokens = 0;
  // Each token takes at least one character, so strlen(s) + 1 slots hold them all and the closing
  // NULL. For "a b\n" that is 5 slots, cut to 3 at the end.
  char **tokens = static_cast<char **>(calloc(strlen(s) + 1, sizeof(char *)));
  assert(tokens != NULL);
  while (*s != '\0') {
    s += strspn(s, separators);
    // Trailing separators lead here; without this test an empty token would be added.
    if (*s == '\0') break;
    size_t length = strcspn(s, separators);
    char *token = strndup(s, length);
    assert(token != NULL);
    s += length;
    tokens[(*ntokens)++] = token;
  }
  tokens[*ntokens] = NULL;
  tokens = static_cast<char **>(realloc(tokens, static_cast<size_t>(*ntokens + 1) * sizeof(char *)));
  assert(tokens != NULL);
  return tokens;
}

static void freeTokens(char **tokens) {
  for (int i = 0; tokens[i] != NULL; i++) free(tokens[i]);
  free(tokens);
}

// ---- The loop ----

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-e") == 0) ECHO = true;
  }
  printf("Interactive BST Tester\n");
  printf("Enter ? to see the list of commands.\n");

  struct node *t = NULL;
  bool done = false;
  char cmd[CMD_BUF_LEN + 1];
  memset(cmd, 0, sizeof cmd);

  while (!done && getCommand(cmd)) {
    if (ECHO) printf("%s", cmd);
    int ntokens = 0;
    char **tokens = tokenize(cmd, &ntokens);
    if (ntokens == 0) {
      // A blank line yields only the closing NULL, so the array alone needs freeing.
      free(tokens);
      continue;
    }
    char *cmdName = tokens[0];
    if (strcmp(cmdName, "q") == 0) {
      done = true;
    } else {
      bool validCommand = false;
      for (int i = 0; i < NUM_COMMANDS; i++) {
        if (strcmp(cmdName, COMMANDS[i].code) == 0) {
          validCommand = true;
          currCommand = &COMMANDS[i];
          COMMANDS[i].fn(&t, ntokens, tokens);
        }
      }
      if (!validCommand) printf("Unknown command '%s'\n", cmdName);
    }
    // cmdName and the handler's argv point into these tokens, so they are freed only after the
    // command has run, q included.
    freeTokens(tokens);
  }
  bstFree(t);
  return 0;
}
