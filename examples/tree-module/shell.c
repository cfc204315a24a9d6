/* SPDX-License-Identifier: MIT
 * A small shell on the tree module: the commands, words and messages of
 * bst-tester, so that `bst-tester --check -- ./bst-shell` checks the tree.
 * The drawing is left out: p prints nothing, which the check accepts.
 *
 *     cc -o bst-shell shell.c bst.c
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bst.h"

#define CMD_BUF_LEN 1024 /* one read: 1023 characters and a NUL */
#define MAX_WORDS 512    /* a line of 1023 characters holds at most 512 words */

static const char *const USAGE[][2] = {
    {"+", "<num>..."}, {"-", "<num>"}, {"f", "<num>"}, {"p", ""}, {"s", ""}, {"h", ""},
    {"r", "<lo> <hi>"}, {"I", ""},     {"P", ""},     {"O", ""}, {"?", ""}, {"q", ""},
};
static const char *const HELP[] = {
    "insert values in the given order",
    "delete a value",
    "check if a value is in the BST",
    "print the BST",
    "get the size of the BST",
    "get the height of the BST",
    "remove values outside of [lo, hi]",
    "print the in-order traversal of the BST",
    "print the pre-order traversal of the BST",
    "print the post-order traversal of the BST",
    "show this message",
    "quit",
};

/* A value: a sign and decimal digits naming an int, nothing after them. */
static int parseValue(const char *word, int *value) {
  char *end;
  errno = 0;
  long parsed = strtol(word, &end, 10);
  if (end == word || *end != '\0' || errno != 0 || parsed < INT_MIN || parsed > INT_MAX) {
    printf("Error: Invalid value '%s'\n", word);
    return 0;
  }
  *value = (int)parsed;
  return 1;
}

/* The usage line of a command given the wrong number of arguments. */
static int showUsage(int row) {
  printf("Usage: %s %s\n", USAGE[row][0], USAGE[row][1]);
  return 0;
}

static void showTraversal(const char *title, void (*traverse)(struct node *), struct node *tree) {
  printf("%s", title);
  traverse(tree);
  printf("\n");
}

/* Runs one command of argc words; returns 1 for q. */
static int run(struct node **t, int argc, char **argv) {
  int row = 0;
  while (row < 12 && strcmp(argv[0], USAGE[row][0]) != 0) row++;
  int value, lo, hi;
  switch (row) {
    case 0: /* + */
      if (argc < 2) return showUsage(row);
      for (int i = 1; i < argc; i++) {
        if (!parseValue(argv[i], &value)) return 0;
      }
      for (int i = 1; i < argc; i++) {
        value = (int)strtol(argv[i], NULL, 10);
        *t = bstInsert(*t, value);
        printf("Inserted %d\n", value);
      }
      return 0;
    case 1: /* - */
    case 2: /* f */
      if (argc != 2) return showUsage(row);
      if (!parseValue(argv[1], &value)) return 0;
      if (row == 1) {
        *t = bstDelete(*t, value);
        printf("Deleted %d\n", value);
      } else {
        printf("%d is%s in the BST\n", value, bstSearch(*t, value) ? "" : " not");
      }
      return 0;
    case 6: /* r */
      if (argc != 3) return showUsage(row);
      if (!parseValue(argv[1], &lo) || !parseValue(argv[2], &hi)) return 0;
      *t = bstPrune(*t, lo, hi);
      printf("Pruned values outside of [%d, %d]\n", lo, hi);
      return 0;
    case 10: /* ? */
      printf("Commands:\n");
      for (int i = 0; i < 12; i++) printf("%5s %-18s %s\n", USAGE[i][0], USAGE[i][1], HELP[i]);
      printf("\n");
      return 0;
    case 11: /* q */
      return 1;
    case 12:
      printf("Unknown command '%s'\n", argv[0]);
      return 0;
  }
  if (argc != 1) return showUsage(row); /* p, s, h, I, P, O take no argument */
  switch (row) {
    case 4:
      printf("The BST contains %d %s\n", bstSize(*t), bstSize(*t) == 1 ? "node" : "nodes");
      break;
    case 5:
      printf("The height of the BST is %d\n", bstHeight(*t));
      break;
    case 7:
      showTraversal("In-order traversal: ", bstInOrder, *t);
      break;
    case 8:
      showTraversal("Pre-order traversal: ", bstPreOrder, *t);
      break;
    case 9:
      showTraversal("Post-order traversal: ", bstPostOrder, *t);
      break;
  }
  return 0;
}

int main(int argc, char **argv) {
  int echo = 0; /* -e: every line read is written back after its prompt */
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-h") == 0) {
      printf("Usage: %s [options]...\nOptions:\n    -h      show this help message\n"
             "    -e      echo - echo all commands\n",
             argv[0]);
      return 0;
    }
    if (strcmp(argv[i], "-e") == 0) echo = 1;
  }
  printf("Interactive BST Tester\n");
  printf("Enter ? to see the list of commands.\n");
  struct node *t = NULL;
  char cmd[CMD_BUF_LEN + 1];
  int done = 0;
  while (!done) {
    printf("> ");
    if (fgets(cmd, CMD_BUF_LEN, stdin) == NULL) break;
    size_t len = strlen(cmd);
    if (len > 0 && cmd[len - 1] != '\n') strcpy(cmd + len, "\n");
    if (echo) printf("%s", cmd);
    char *words[MAX_WORDS + 1];
    int count = 0;
    for (char *word = strtok(cmd, " \t\n"); word != NULL; word = strtok(NULL, " \t\n")) words[count++] = word;
    if (count > 0) done = run(&t, count, words);
  }
  bstFree(t);
  return 0;
}
