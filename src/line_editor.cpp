// libedit, through its readline-compatible interface, feeds the shell's line
// input with the lines typed at the terminal. The shell still splits them
// into 1023-character pieces itself, so a line typed is run exactly as the
// same bytes from a pipe.
#include "line_editor.h"

#ifdef BST_LINE_EDITING

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "completion.h"
#include "history_file.h"
#include "interrupt.h"
#include "libedit.h"
#include "line_input.h"

namespace {

constexpr size_t LISTED_VALUES = 100;  // the most values one Tab lists

// What the editor keeps from line to line. It is made only when the editor
// starts: a shell on a pipe must not pay for building it at start-up.
struct EditorState {
  std::vector<std::string> candidates;  // of the Tab being answered
  size_t handedOut = 0;                 // how many of them libedit has taken
  std::string typed;                    // the line being handed over, with its newline
  size_t handed = 0;                    // how much of it the line input has taken
};

EditorState *editor = nullptr;
const libedit::Library *edit = nullptr;

// ---- Completion ----------------------------------------------------------------

const char *const *commandWords = nullptr;
size_t commandCount = 0;
struct node *const *heldTree = nullptr;

char *handOutCandidate(const char *, int state) {
  if (state == 0) editor->handedOut = 0;
  if (editor->handedOut == editor->candidates.size()) return nullptr;
  return strdup(editor->candidates[editor->handedOut++].c_str());
}

// Tab: a command word at the start of a line, a held value after "-" and
// "f" (the commands that name one held value), nothing anywhere else.
char **completeWord(const char *text, int start, int) {
  *edit->rl_attempted_completion_over = 1;  // or libedit goes on to complete file names
  bool tooMany = false;
  std::string_view before(*edit->rl_line_buffer, static_cast<size_t>(start));
  editor->candidates =
      completionCandidates(before, text, commandWords, commandCount, *heldTree, LISTED_VALUES, &tooMany);
  if (tooMany) {
    fprintf(stdout, "\n(more than %zu values in the tree begin with \"%s\")\n", LISTED_VALUES, text);
    edit->rl_forced_update_display();
    return nullptr;
  }
  if (editor->candidates.empty()) return nullptr;
  return edit->rl_completion_matches(text, handOutCandidate);
}

// ---- Reading lines -----------------------------------------------------------

// Waits for the next line typed. Ctrl-C drops the line being typed and
// starts a fresh one on a new line, and so does a return to the foreground
// (on the line where the cursor is); Ctrl-D on an empty line is the end of
// input, and moves the cursor to a new line.
bool readTypedLine() {
  if (interruptRequested()) {  // during the last command, after its output or cutting it short
    forgetInterrupt();
    fputs("\n", stdout);
  }
  forgetResume();
  for (;;) {
    catchSignals(true);
    char *line = edit->readline(PROMPT);
    catchSignals(false);
    if (line != nullptr) {
      rememberLine(line);
      editor->typed = line;
      editor->typed += '\n';
      editor->handed = 0;
      free(line);
      return true;
    }
    if (resumeNoted() && !interruptRequested()) {
      forgetResume();
      continue;
    }
    fputs("\n", stdout);
    if (!interruptRequested()) return false;
    forgetInterrupt();
  }
}

long readEditedLine(char *dst, size_t room) {
  if (editor->handed == editor->typed.size() && !readTypedLine()) return 0;
  size_t piece = std::min(room, editor->typed.size() - editor->handed);
  memcpy(dst, editor->typed.data() + editor->handed, piece);
  editor->handed += piece;
  return static_cast<long>(piece);
}

}  // namespace

bool startLineEditor(const char *const *words, size_t count, struct node *const *tree) {
  edit = libedit::open();
  if (edit == nullptr) return false;
  editor = new (std::nothrow) EditorState;
  if (editor == nullptr) return false;
  commandWords = words;
  commandCount = count;
  heldTree = tree;
  *edit->rl_readline_name = "bst-tester";  // for the user's ~/.editrc
  *edit->rl_instream = stdin;
  *edit->rl_outstream = stdout;
  // libedit's own handler would send SIGINT to the whole process group again.
  *edit->rl_catch_signals = 0;
  if (edit->rl_initialize() != 0) {
    delete editor;
    editor = nullptr;
    return false;
  }
  *edit->rl_attempted_completion_function = completeWord;
  *edit->rl_basic_word_break_characters = " \t";  // the shell's separators
  *edit->rl_completion_query_items = static_cast<int>(LISTED_VALUES) + 1;
  edit->rl_parse_and_bind("bind ^W ed-delete-prev-word");  // not libedit's kill-region
  startHistory(edit);
  catchSignals(false);
  setInputSource(readEditedLine);
  return true;
}

bool editorShowsPrompt() { return editor != nullptr && editor->handed == editor->typed.size(); }

#else  // a build without line editing: plain lines, SIGINT as it comes

bool startLineEditor(const char *const *, size_t, struct node *const *) { return false; }

bool editorShowsPrompt() { return false; }

#endif
