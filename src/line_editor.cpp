// SPDX-License-Identifier: MIT
// libedit, through its readline-compatible interface, feeds the shell's line
// input with the lines typed at the terminal, and this file reads the keys it
// edits them with. A line typed is run exactly as the same bytes from a pipe;
// one longer than the shell takes in one read is not run at all, since its
// pieces would be commands nobody typed.
#include "line_editor.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "completion.h"
#include "history_file.h"
#include "interrupt.h"
#include "libedit.h"
#include "line_input.h"
#include "platform.h"

namespace {

constexpr size_t LISTED_VALUES = 100;  // the most values one Tab lists

// Why readline returned no line.
enum class Ending { Input, Interrupt, Resume };

constexpr size_t LENGTH_UNKNOWN = static_cast<size_t>(-1);

// What the editor keeps from line to line. It is made only when the editor
// starts: a shell on a pipe must not pay for building it at start-up.
struct EditorState {
  std::vector<std::string> candidates;  // of the Tab being answered
  size_t handedOut = 0;                 // how many of them libedit has taken
  std::string typed;                    // the line being handed over, with its newline
  size_t handed = 0;                    // how much of it the line input has taken
  std::string pending;                  // bytes read from the terminal but not yet handed to libedit
  bool searching = false;               // libedit is in an incremental search
  Ending ending = Ending::Input;        // why the last readline returned NULL, if it did
  size_t columns = 0;                   // the window's width when last looked at
  size_t keysOfLine = 0;                // typed since the prompt, or LENGTH_UNKNOWN
  size_t promptWidth = 0;               // of the prompt the line is typed behind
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

// ---- Keys ------------------------------------------------------------------------

// libedit reads every key through readKey, which waits in poll(2): a signal
// ends that wait (EINTR) even though the handlers resume every other call.
// Ctrl-C and the return to the foreground end the line being typed there and
// then, as an end of input that only this editor knows is none; a resize is
// passed on to libedit, and the wait goes on.

constexpr int ESCAPE = 0x1b;
constexpr int TAB = 0x09;
constexpr int CTRL_N = 0x0e;       // the next line of the history
constexpr int CTRL_P = 0x10;       // the line before
constexpr int CTRL_R = 0x12;       // a search back through the history ...
constexpr int CTRL_S = 0x13;       // ... and forward
constexpr int CTRL_Y = 0x19;       // the text last cut
constexpr int SEQUENCE_WAIT = 50;  // ms for the rest of a key's escape sequence to come in

enum class Wait { Byte, Signal, Timeout, End };

// One byte typed: the first held back, else the next from the terminal,
// waiting at most timeout ms (-1: for as long as it takes).
Wait takeByte(int timeout, unsigned char *byte) {
  if (!editor->pending.empty()) {
    *byte = static_cast<unsigned char>(editor->pending.front());
    editor->pending.erase(0, 1);
    return Wait::Byte;
  }
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&input, 1, timeout);
  if (ready < 0) return errno == EINTR ? Wait::Signal : Wait::End;
  if (ready == 0) return Wait::Timeout;
  ssize_t got = read(STDIN_FILENO, byte, 1);
  if (got == 1) return Wait::Byte;
  return got < 0 && errno == EINTR ? Wait::Signal : Wait::End;  // 0 or an error: the terminal is gone
}

// The key ends the line being typed: readline returns NULL.
int endLine(Ending why) {
  editor->ending = why;
  return EOF;
}

// A byte that is no character in the terminal's character type (or ends one
// too soon) is refused with the bell rather than dropped unseen; what the
// line shows is what is run.
void refuseByte() {
  fputc('\a', stdout);
  fflush(stdout);
}

// The escape sequences of the keys that libedit acts on: the arrows, Home,
// End and Delete as terminals send them, and Ctrl with Left or Right.
bool libeditKnows(const std::string &sequence) {
  static const char *const known[] = {"[A", "[B", "[C",  "[D",  "[H",  "[F",  "OA",  "OB",    "OC",   "OD",
                                      "OH", "OF", "[1~", "[3~", "[4~", "[7~", "[8~", "[1;5C", "[1;5D"};
  return std::find(std::begin(known), std::end(known), sequence) != std::end(known);
}

// After an ESC: the rest of the escape sequence that came with it ("[C" of
// Right), or "" for a lone ESC or one followed by a key of its own (Alt and
// a letter). libedit turns a sequence it has no key for into text ("~" of
// F5, "5~" of Ctrl-Delete), and so does its search with any sequence;
// *refused tells of one that is not passed on: unknown, or cut short.
std::string takeEscapeSequence(bool *refused) {
  *refused = false;
  unsigned char byte = 0;
  if (takeByte(SEQUENCE_WAIT, &byte) != Wait::Byte) return "";
  if (byte != '[' && byte != 'O') {
    editor->pending.insert(0, 1, static_cast<char>(byte));
    return "";
  }
  std::string sequence(1, static_cast<char>(byte));
  bool csi = byte == '[';  // parameters and intermediates (0x20 to 0x3f), then a final byte
  while (takeByte(SEQUENCE_WAIT, &byte) == Wait::Byte) {
    sequence += static_cast<char>(byte);
    if (!csi || byte >= 0x40) break;
  }
  bool complete = sequence.size() > 1 && (!csi || sequence.back() >= 0x40);
  *refused = !complete || !libeditKnows(sequence);
  return sequence;
}

// Hands a key to libedit, following whether it is in a search (Ctrl-R and
// Ctrl-S start one; text, Backspace, Ctrl-W and Ctrl-R or Ctrl-S again go on
// with it; any other key ends it) and how wide the line may have grown: each
// key adds at most one character, but for those that bring text in
// (completion, the history, the text last cut, escape sequences).
int handOverKey(wchar_t key) {
  bool searchKey = key == CTRL_R || key == CTRL_S;
  bool goesOn = key >= 0x20 || key == 0x08 || key == 0x17;  // text and DEL, Ctrl-H, Ctrl-W
  editor->searching = searchKey || (editor->searching && goesOn);
  bool bringsText =
      key == TAB || key == ESCAPE || key == CTRL_N || key == CTRL_P || key == CTRL_Y || searchKey;
  if (bringsText) editor->keysOfLine = LENGTH_UNKNOWN;
  if (editor->keysOfLine != LENGTH_UNKNOWN) editor->keysOfLine++;
  return static_cast<int>(key);
}

// Tells libedit of the window's new size, once a resize has been noted.
void learnWindowSize() {
  forgetResize();
  editor->columns = static_cast<size_t>(terminalColumns(STDOUT_FILENO));
  edit->rl_resize_terminal();
}

// After the window changed its size, libedit learns the new one and draws
// the prompt and the line again. A line that took one row and still fits in
// one is drawn over itself. A longer one may have been wrapped anew by the
// terminal, so where its rows now stand is not known: it is drawn again from
// the start of a new line, and editing goes on there.
void redrawInNewSize() {
  size_t before = editor->columns;
  learnWindowSize();
  size_t widest = editor->promptWidth + editor->keysOfLine;
  bool oneRow = editor->keysOfLine != LENGTH_UNKNOWN && widest < before && widest < editor->columns;
  fputs(oneRow ? "\r" : "\r\n", stdout);
  edit->rl_forced_update_display();
}

// rl_getc_function: the next key, as a character in the terminal's
// character type (libedit takes the result as one wide character), or EOF.
int readKey(FILE *) {
  mbstate_t shift = {};
  bool partial = false;  // bytes of a character have come, not all of them
  for (;;) {
    if (interruptRequested()) return endLine(Ending::Interrupt);
    if (resumeNoted()) return endLine(Ending::Resume);
    if (resizeNoted()) redrawInNewSize();
    unsigned char byte = 0;
    Wait got = takeByte(-1, &byte);
    if (got == Wait::Signal) continue;
    if (got != Wait::Byte) return endLine(Ending::Input);
    if (interruptRequested() || resumeNoted()) {
      // It came after the signal: it starts the next line.
      editor->pending.insert(0, 1, static_cast<char>(byte));
      continue;
    }
    const char *bytes = reinterpret_cast<const char *>(&byte);
    wchar_t key = 0;
    size_t length = mbrtowc(&key, bytes, 1, &shift);
    if (length == static_cast<size_t>(-1) && partial) {  // this byte may begin a character of its own
      refuseByte();
      shift = {};
      length = mbrtowc(&key, bytes, 1, &shift);
    }
    partial = length == static_cast<size_t>(-2);
    if (partial) continue;
    if (length == static_cast<size_t>(-1)) {
      refuseByte();
      shift = {};
      continue;
    }
    if (key == ESCAPE) {
      bool refused = false;
      std::string sequence = takeEscapeSequence(&refused);
      if (refused) {
        refuseByte();
        continue;
      }
      // libedit's incremental search ends at an ESC, accepting the line
      // found, and would take the rest as text: there the key follows once
      // more whole, and acts on the line found.
      if (!sequence.empty()) editor->pending.insert(0, editor->searching ? "\x1b" + sequence : sequence);
    }
    return handOverKey(key);
  }
}

// ---- Reading lines -----------------------------------------------------------

// Waits for the next line typed behind prompt. Ctrl-C drops the line being typed and
// starts a fresh one on a new line, and so does a return to the foreground
// (on the line where the cursor is); Ctrl-D on an empty line is the end of
// input, and moves the cursor to a new line. A line too long for the shell
// to take whole is kept in the history but not run.
bool readTypedLine(const char *prompt) {
  if (interruptRequested()) {  // during the last command, after its output or cutting it short
    forgetInterrupt();
    fputs("\n", stdout);
  }
  forgetResume();
  for (;;) {
    if (resizeNoted()) learnWindowSize();  // while the last command ran
    editor->ending = Ending::Input;
    editor->searching = false;
    editor->keysOfLine = 0;
    editor->promptWidth = strlen(prompt);
    char *line = edit->readline(prompt);
    if (line != nullptr) {
      rememberLine(line);
      size_t length = strlen(line);
      if (length > LONGEST_LINE) {
        free(line);
        printf("Error: Line longer than %zu characters; nothing was done\n", LONGEST_LINE);
        continue;
      }
      editor->typed.assign(line, length);
      editor->typed += '\n';
      editor->handed = 0;
      free(line);
      return true;
    }
    if (editor->ending == Ending::Resume) {
      forgetResume();
      continue;
    }
    fputs("\n", stdout);
    if (editor->ending != Ending::Interrupt) return false;
    forgetInterrupt();
    forgetResume();
  }
}

long readEditedLine(char *dst, size_t room, const char *prompt) {
  if (editor->handed < editor->typed.size()) {
    if (prompt != nullptr) fputs(prompt, stdout);  // a later piece of a line handed over in parts
  } else if (!readTypedLine(prompt != nullptr ? prompt : "")) {
    return 0;
  }
  size_t piece = std::min(room, editor->typed.size() - editor->handed);
  memcpy(dst, editor->typed.data() + editor->handed, piece);
  editor->handed += piece;
  return static_cast<long>(piece);
}

}  // namespace

bool startLineEditor(const char *const *words, size_t count, struct node *const *tree) {
  edit = libedit::open();
  if (edit == nullptr) return false;
  editor = new EditorState;
  commandWords = words;
  commandCount = count;
  heldTree = tree;
  editor->columns = static_cast<size_t>(terminalColumns(STDOUT_FILENO));
  *edit->rl_readline_name = "bst-tester";  // for the user's ~/.editrc
  *edit->rl_instream = stdin;
  *edit->rl_outstream = stdout;
  // libedit's own handlers would send SIGINT to the whole process group
  // again. They come all together or not at all (rl_catch_sigwinch alone
  // changes nothing): readKey passes resizes on instead.
  *edit->rl_catch_signals = 0;
  *edit->rl_getc_function = readKey;
  // Typed text is decoded in the terminal's character type; the shell's
  // output uses no locale-dependent formatting, and nothing else changes.
  setlocale(LC_CTYPE, "");
  if (edit->rl_initialize() != 0) {
    delete editor;
    editor = nullptr;
    return false;
  }
  *edit->rl_attempted_completion_function = completeWord;
  *edit->rl_basic_word_break_characters = SEPARATORS;
  *edit->rl_completion_query_items = static_cast<int>(LISTED_VALUES) + 1;
  edit->rl_parse_and_bind("bind ^W ed-delete-prev-word");  // not libedit's kill-region
  startHistory(edit);
  catchSignals();
  setInputSource(readEditedLine);
  return true;
}
