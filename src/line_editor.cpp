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
#include "terminal_modes.h"

namespace {

constexpr size_t LISTED_VALUES = 100;  // the most values one Tab lists

// Why readline returned no line.
enum class Ending { Input, Interrupt, Resume };

constexpr size_t LENGTH_UNKNOWN = static_cast<size_t>(-1);

// What the editor does itself, with the line as libedit holds it, when
// libedit reaches the editor's own key (ERRAND_KEY).
enum class Errand {
  None,
  NoteLine,     // before a search: the line and the cursor, to restore them
  DeleteOrEnd,  // Ctrl-D: the end of input on an empty line, else Delete
  Complete,     // Tab
};

// What the editor keeps from line to line. It is made only when the editor
// starts: a shell on a pipe must not pay for building it at start-up.
struct EditorState {
  std::string typed;                 // the line being handed over, with its newline
  size_t handed = 0;                 // how much of it the line input has taken
  std::string pending;               // keys read from the terminal (or made) but not yet handed to libedit
  bool searching = false;            // libedit is in an incremental search
  Ending ending = Ending::Input;     // why the last readline returned NULL, if it did
  int readFailure = 0;               // the errno of a failed read of the terminal
  size_t columns = 0;                // the window's width when last looked at
  size_t keysOfLine = 0;             // typed since the prompt, or LENGTH_UNKNOWN
  size_t promptWidth = 0;            // of the prompt the line is typed behind
  Errand errand = Errand::None;      // for libedit's next ERRAND_KEY
  bool lineNoted = false;            // the line before Ctrl-R is noted: the Ctrl-R goes on to libedit
  std::string beforeSearch;          // the line as it was before Ctrl-R ...
  size_t charactersAfterCursor = 0;  // ... and where its cursor was
  bool endOfInput = false;           // Ctrl-D on an empty line: the next key read ends the line
  bool tabAddedNothing = false;      // the last key was a Tab that added nothing: another one lists
  bool pasting = false;              // between the terminal's marks of a paste
  char pastedLineEnd = '\0';         // the last pasted byte, when a CR or LF, which its partner may follow
  bool quoteNext = false;            // after Ctrl-V: the next key is text
};

EditorState *editor = nullptr;
const libedit::Library *edit = nullptr;

const char *const *commandWords = nullptr;
size_t commandCount = 0;
struct node *const *heldTree = nullptr;

// ---- Keys ------------------------------------------------------------------------

// libedit reads every key through readKey, which waits in poll(2): a signal
// ends that wait (EINTR) even though the handlers resume every other call.
// Ctrl-C and the return to the foreground end the line being typed there and
// then, as an end of input that only this editor knows is none; a resize is
// passed on to libedit, and the wait goes on. Tab, Ctrl-D and the start of a
// search need the line as libedit holds it: readKey hands libedit the
// editor's own key, bound to runErrand, which sees it.

constexpr int ESCAPE = 0x1b;
constexpr int TAB = 0x09;
constexpr int BELL = 0x07;
constexpr int CTRL_B = 0x02;       // one character back
constexpr int CTRL_D = 0x04;       // the end of input, on an empty line
constexpr int CTRL_E = 0x05;       // the end of the line
constexpr int CTRL_G = BELL;       // leaves a search, the line back as before it
constexpr int CTRL_N = 0x0e;       // the next line of the history
constexpr int CTRL_P = 0x10;       // the line before
constexpr int CTRL_R = 0x12;       // a search back through the history ...
constexpr int CTRL_S = 0x13;       // ... and forward
constexpr int CTRL_U = 0x15;       // empties the line
constexpr int CTRL_V = 0x16;       // the next key as text
constexpr int CTRL_Y = 0x19;       // the text last cut
constexpr int ERRAND_KEY = 0x1d;   // Ctrl-], the editor's own; refused when typed
constexpr int SEQUENCE_WAIT = 50;  // ms for the rest of a key's escape sequence to come in
const char DELETE_KEY[] = "\x1b[3~";
const char PASTE_START[] = "[200~";  // the terminal's marks around a paste, after ESC
const char PASTE_END[] = "[201~";

enum class Wait { Byte, Signal, Timeout, End };

// One byte typed: the first held back, else the next from the terminal,
// waiting at most timeout ms (-1: for as long as it takes). A read that
// fails is noted.
Wait takeByte(int timeout, unsigned char *byte) {
  if (!editor->pending.empty()) {
    *byte = static_cast<unsigned char>(editor->pending.front());
    editor->pending.erase(0, 1);
    return Wait::Byte;
  }
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&input, 1, timeout);
  if (ready < 0 && errno == EINTR) return Wait::Signal;
  if (ready == 0) return Wait::Timeout;
  ssize_t got = ready < 0 ? -1 : read(STDIN_FILENO, byte, 1);
  if (got == 1) return Wait::Byte;
  if (got < 0 && errno == EINTR) return Wait::Signal;
  if (got < 0) editor->readFailure = errno;
  return Wait::End;  // 0 or an error: the terminal is gone
}

// The key ends the line being typed: readline returns NULL.
int endLine(Ending why) {
  editor->ending = why;
  editor->pasting = false;  // a Ctrl-C flushes what the terminal held, the paste's end mark with it
  return EOF;
}

void ringBell() {
  fputc(BELL, stdout);
  fflush(stdout);
}

// A byte that is no character in the terminal's character type (or ends one
// too soon) is refused with the bell rather than dropped unseen; what the
// line shows is what is run.
void refuseByte() { ringBell(); }

// The escape sequences of the keys that libedit acts on: the arrows, Home,
// End and Delete as terminals send them, and Ctrl with Left or Right.
bool libeditKnows(const std::string &sequence) {
  static const char *const known[] = {"[A", "[B", "[C",  "[D",  "[H",  "[F",  "OA",  "OB",    "OC",   "OD",
                                      "OH", "OF", "[1~", "[3~", "[4~", "[7~", "[8~", "[1;5C", "[1;5D"};
  return std::find(std::begin(known), std::end(known), sequence) != std::end(known);
}

// After an ESC: the rest of the escape sequence that came with it ("[C" of
// Right), or "" for a lone ESC or one followed by a key of its own (Alt and
// a letter). *complete tells whether the sequence has its final byte.
std::string takeEscapeSequence(bool *complete) {
  *complete = false;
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
  *complete = sequence.size() > 1 && (!csi || sequence.back() >= 0x40);
  return sequence;
}

// Hands a key to libedit, following whether it is in a search (Ctrl-R and
// Ctrl-S start one; text, Backspace, Ctrl-W and Ctrl-R or Ctrl-S again go on
// with it; any other key ends it) and how wide the line may have grown: each
// key adds at most one character, but for those that bring text in (the
// history, the text last cut, escape sequences).
int handOverKey(wchar_t key) {
  bool searchKey = key == CTRL_R || key == CTRL_S;
  bool goesOn = key >= 0x20 || key == 0x08 || key == 0x17;  // text and DEL, Ctrl-H, Ctrl-W
  editor->searching = searchKey || (editor->searching && goesOn);
  bool bringsText = key == ESCAPE || key == CTRL_N || key == CTRL_P || key == CTRL_Y || searchKey;
  if (bringsText) editor->keysOfLine = LENGTH_UNKNOWN;
  if (editor->keysOfLine != LENGTH_UNKNOWN) editor->keysOfLine++;
  editor->tabAddedNothing = false;
  return static_cast<int>(key);
}

// libedit is to run errand, with the line it holds, at the key handed over.
int askErrand(Errand errand) {
  editor->errand = errand;
  editor->keysOfLine = LENGTH_UNKNOWN;
  return ERRAND_KEY;
}

// Ctrl-G or Ctrl-C in a search: ESC ends libedit's search, which clears its
// prompt, and the keys after it put the line back as it was before Ctrl-R
// (Ctrl-V before each character, so that each is text).
int leaveSearch() {
  std::string keys{static_cast<char>(CTRL_E), static_cast<char>(CTRL_U)};
  for (char c : editor->beforeSearch) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) keys += static_cast<char>(CTRL_V);
    keys += c;
  }
  keys.append(editor->charactersAfterCursor, static_cast<char>(CTRL_B));
  editor->pending.insert(0, keys);
  return handOverKey(ESCAPE);
}

// The candidates of a Tab laid out in columns under the line, which is then
// drawn again below them.
void listCandidates(const std::vector<std::string> &candidates) {
  size_t widest = 0;
  for (const std::string &candidate : candidates) widest = std::max(widest, candidate.size());
  size_t perRow = std::max<size_t>(1, std::max<size_t>(editor->columns, 1) / (widest + 2));
  fputs("\n", stdout);
  for (size_t i = 0; i < candidates.size(); i++) {
    bool lastOfRow = (i + 1) % perRow == 0 || i + 1 == candidates.size();
    if (lastOfRow) {
      printf("%s\n", candidates[i].c_str());
    } else {
      printf("%-*s", static_cast<int>(widest + 2), candidates[i].c_str());
    }
  }
  edit->rl_forced_update_display();
}

// Tab: a command word at the start of a line, a held value after "-" and
// "f" (the commands that name one held value), nothing anywhere else. What
// all candidates share is typed in, with a blank after a single one; the
// bell rings only when nothing was added, and a second Tab then lists them.
void complete(std::string_view beforeCursor) {
  size_t start = beforeCursor.find_last_of(SEPARATORS);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view word = beforeCursor.substr(start);
  bool tooMany = false;
  std::vector<std::string> candidates = completionCandidates(
      beforeCursor.substr(0, start), word, commandWords, commandCount, *heldTree, LISTED_VALUES, &tooMany);
  if (tooMany) {
    fprintf(stdout, "\n(more than %zu values in the tree begin with \"%.*s\")\n", LISTED_VALUES,
            static_cast<int>(word.size()), word.data());
    edit->rl_forced_update_display();
    return;
  }
  if (candidates.empty()) return ringBell();
  std::string shared = candidates.front();
  for (const std::string &candidate : candidates)
    shared.erase(std::mismatch(shared.begin(), shared.end(), candidate.begin(), candidate.end()).first,
                 shared.end());
  std::string added = shared.size() > word.size() ? shared.substr(word.size()) : "";
  if (candidates.size() == 1) added += ' ';
  if (!added.empty()) {
    editor->pending.insert(0, added);
  } else if (editor->tabAddedNothing) {
    listCandidates(candidates);
  } else {
    ringBell();
  }
  editor->tabAddedNothing = added.empty() && !editor->tabAddedNothing;
}

// The number of characters in text, in the terminal's character type.
size_t charactersIn(std::string_view text) {
  mbstate_t shift = {};
  size_t count = 0;
  while (!text.empty()) {
    size_t length = mbrtowc(nullptr, text.data(), text.size(), &shift);
    if (length == 0 || length > text.size()) length = 1;  // a NUL or a byte of no character
    text.remove_prefix(length);
    count++;
  }
  return count;
}

// The command bound to ERRAND_KEY: libedit has just brought rl_line_buffer,
// rl_point and rl_end up to date.
int runErrand(int, int) {
  Errand errand = editor->errand;
  editor->errand = Errand::None;
  std::string_view line(*edit->rl_line_buffer, static_cast<size_t>(*edit->rl_end));
  size_t cursor = std::min(static_cast<size_t>(*edit->rl_point), line.size());
  switch (errand) {
    case Errand::NoteLine:
      editor->beforeSearch.assign(line);
      editor->charactersAfterCursor = charactersIn(line.substr(cursor));
      editor->lineNoted = true;
      break;
    case Errand::DeleteOrEnd:
      if (line.empty()) {
        editor->endOfInput = true;
      } else if (cursor < line.size()) {
        editor->pending.insert(0, DELETE_KEY);
      }  // at the end of a line with text: nothing to do
      break;
    case Errand::Complete: {
      bool second = editor->tabAddedNothing;
      complete(line.substr(0, cursor));
      if (second) editor->tabAddedNothing = false;
      break;
    }
    case Errand::None:
      break;
  }
  return 0;
}

// A key typed, as the editor and libedit take it.
int actOnKey(wchar_t key) {
  if (editor->quoteNext) {
    editor->quoteNext = false;
    return handOverKey(key);
  }
  editor->quoteNext = key == CTRL_V;
  if (editor->searching) {
    if (key == CTRL_G) return leaveSearch();
    if (key == TAB || key == CTRL_D) {  // they end the search, then act on the line found
      editor->pending.insert(0, 1, static_cast<char>(key));
      return handOverKey(ESCAPE);
    }
    return handOverKey(key);
  }
  if (key == CTRL_R || key == CTRL_S) {
    if (!editor->lineNoted) {
      editor->pending.insert(0, 1, static_cast<char>(key));
      return askErrand(Errand::NoteLine);
    }
    editor->lineNoted = false;
  }
  if (key == CTRL_D) return askErrand(Errand::DeleteOrEnd);
  if (key == TAB) {
    bool second = editor->tabAddedNothing;
    int handed = askErrand(Errand::Complete);
    editor->tabAddedNothing = second;
    return handed;
  }
  return handOverKey(key);
}

// A byte between the marks of a paste, which is text: a Tab is a blank, never
// completion, a CR or LF (one for the pair, in either order: the terminal
// may swap them) ends the line, which runs as typed, and other control bytes
// are dropped. Returns the key to hand over, or -1 for none.
int pastedControl(unsigned char byte) {
  bool lineEnd = byte == '\r' || byte == '\n';
  bool pairEnd = lineEnd && editor->pastedLineEnd != 0 && byte != editor->pastedLineEnd;
  editor->pastedLineEnd = lineEnd && !pairEnd ? static_cast<char>(byte) : '\0';
  if (byte == TAB) return handOverKey(L' ');
  if (lineEnd) return pairEnd ? -1 : handOverKey(L'\r');
  if (byte == ESCAPE) {
    bool complete = false;
    if (takeEscapeSequence(&complete) == PASTE_END) editor->pasting = false;
  }
  return -1;
}

// Tells libedit of the window's new size, once a resize has been noted.
void learnWindowSize() {
  forgetResize();
  copyWindowSize(STDOUT_FILENO, fileno(*edit->rl_instream));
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
    if (editor->endOfInput) {
      editor->endOfInput = false;
      return endLine(Ending::Input);
    }
    if (interruptRequested()) {
      if (!editor->searching) return endLine(Ending::Interrupt);
      forgetInterrupt();  // Ctrl-C in a search leaves it as Ctrl-G does
      return leaveSearch();
    }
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
    if (byte == ERRAND_KEY) {
      refuseByte();
      continue;
    }
    if (editor->pasting && (byte < 0x20 || byte == 0x7f)) {
      int key = pastedControl(byte);
      if (key >= 0) return key;
      continue;
    }
    editor->pastedLineEnd = '\0';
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
    if (editor->pasting) return handOverKey(key);
    if (key == ESCAPE) {
      bool complete = false;
      std::string sequence = takeEscapeSequence(&complete);
      if (sequence == PASTE_START) {
        editor->pasting = true;
        continue;
      }
      // libedit turns a sequence it has no key for into text ("~" of F5,
      // "5~" of Ctrl-Delete): it is refused, as is one cut short.
      if (!sequence.empty() && (!complete || !libeditKnows(sequence))) {
        refuseByte();
        continue;
      }
      // libedit's incremental search ends at an ESC, accepting the line
      // found, and would take the rest as text: there the key follows once
      // more whole, and acts on the line found.
      if (!sequence.empty()) editor->pending.insert(0, editor->searching ? "\x1b" + sequence : sequence);
    }
    return actOnKey(key);
  }
}

// ---- Reading lines -----------------------------------------------------------

// Waits for the next line typed behind prompt. Ctrl-C drops the line being typed and
// starts a fresh one on a new line, and so does a return to the foreground
// (on the line where the cursor is); Ctrl-D on an empty line is the end of
// input, and moves the cursor to a new line. A line too long for the shell
// to take whole is kept in the history but not run. Returns 1 for a line, 0
// at the end of input, -1 with errno set when reading the terminal failed:
// the line it cut off is not run.
int readTypedLine(const char *prompt) {
  if (interruptRequested()) {  // during the last command, after its output or cutting it short
    forgetInterrupt();
    editor->pasting = false;  // the terminal flushed what it held, a paste's end mark with it
    fputs("\n", stdout);
  }
  forgetResume();
  for (;;) {
    if (resizeNoted()) learnWindowSize();  // while the last command ran
    markPastes();
    editor->ending = Ending::Input;
    editor->searching = false;
    editor->lineNoted = false;
    editor->quoteNext = false;
    editor->tabAddedNothing = false;
    editor->keysOfLine = 0;
    editor->promptWidth = strlen(prompt);
    takeTerminalBack();  // after a child or a stop, whatever they left
    char *line = edit->readline(prompt);
    takeTerminalBack();  // where libedit has the real terminal, it gives the user's modes back here
    if (editor->readFailure != 0) {
      free(line);
      fputs("\n", stdout);
      errno = editor->readFailure;
      return -1;
    }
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
      return 1;
    }
    if (editor->ending == Ending::Resume) {
      forgetResume();
      continue;
    }
    fputs("\n", stdout);
    if (editor->ending != Ending::Interrupt) return 0;
    forgetInterrupt();
    forgetResume();
  }
}

long readEditedLine(char *dst, size_t room, const char *prompt) {
  if (editor->handed < editor->typed.size()) {
    if (prompt != nullptr) fputs(prompt, stdout);  // a later piece of a line handed over in parts
  } else {
    int got = readTypedLine(prompt != nullptr ? prompt : "");
    if (got <= 0) return got;
  }
  size_t piece = std::min(room, editor->typed.size() - editor->handed);
  memcpy(dst, editor->typed.data() + editor->handed, piece);
  editor->handed += piece;
  return static_cast<long>(piece);
}

}  // namespace

void startLineEditor(const char *const *words, size_t count, struct node *const *tree) {
  keepUsersTerminalModes(STDIN_FILENO);
  edit = libedit::open();
  if (edit == nullptr) return;  // plain lines, as from a pipe
  editor = new EditorState;
  commandWords = words;
  commandCount = count;
  heldTree = tree;
  editor->columns = static_cast<size_t>(terminalColumns(STDOUT_FILENO));
  *edit->rl_readline_name = "bst-tester";  // for the user's ~/.editrc
  // libedit sets its terminal modes on its input as each line starts and
  // ends, and the user's in between: on the terminal typed at, keys typed in
  // those moments would be echoed. So it gets a terminal of its own, which it
  // reads nothing from (readKey reads the keys), and the shell keeps the
  // real one in the editor's modes from prompt to prompt (terminal_modes.h).
  int ownTerminal = openPrivateTerminal();
  FILE *modesOnly = ownTerminal >= 0 ? fdopen(ownTerminal, "r") : nullptr;
  if (modesOnly != nullptr) copyWindowSize(STDOUT_FILENO, ownTerminal);
  *edit->rl_instream = modesOnly != nullptr ? modesOnly : stdin;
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
    return;
  }
  edit->rl_parse_and_bind("bind ^W ed-delete-prev-word");  // not libedit's kill-region
  edit->rl_add_defun("bst-errand", runErrand, ERRAND_KEY);
  useEditorModes(termMarksPastes(getenv("TERM")));
  startHistory(edit);
  catchSignals();
  setInputSource(readEditedLine);
}
