// SPDX-License-Identifier: MIT
// The line editor: the keys typed at the prompt act on the line, which is
// drawn after each burst of keys. A line longer than the shell takes in one
// read is not run at all, since its pieces would be commands nobody typed.
#include "line_editor.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "completion.h"
#include "history_file.h"
#include "key_decoder.h"
#include "line_drawing.h"
#include "line_input.h"
#include "platform.h"
#include "terminal.h"

namespace {

constexpr size_t LISTED_VALUES = 100;  // the most values one Tab lists
constexpr int SEQUENCE_WAIT = 50;      // ms for the rest of a key's escape sequence to come in
constexpr size_t NO_CUT = static_cast<size_t>(-1);

enum class Outcome { Line, End, GoOn };
enum class Wait { Bytes, Signal, Timeout, End };

struct Editor {
  std::string input;       // bytes read from the terminal, not yet taken as keys
  size_t cut = NO_CUT;     // where in input a Ctrl-C came as a signal: what is before it was typed before it
  bool pasting = false;    // between the terminal's marks of a paste
  char pastedEnd = 0;      // the CR or LF that ended the last pasted line, whose partner may follow
  bool quoteNext = false;  // after Ctrl-V: the next byte is text
  std::string prompt, line, killed;  // killed: the text last cut, for Ctrl-Y
  size_t cursor = 0;                 // a byte offset, at the start of a visible unit
  bool tabAddedNothing = false;      // a second Tab lists the candidates
  LineDrawing drawing;
  int columns = 80;
  size_t recalled = 0;    // the history entry shown; the number of entries: the line being typed
  std::string typedLine;  // the line being typed, kept while entries are shown
  bool searching = false, searchFailed = false;
  std::string pattern, beforeSearch;         // Ctrl-R's, and the line before it
  size_t match = 0, cursorBeforeSearch = 0;  // match: the entry found, or the number of entries
  std::string typed;                         // the line with its newline, less what the line input took
};

Editor *editor = nullptr;
const char *const *commandWords = nullptr;
size_t commandCount = 0;
struct node *const *heldTree = nullptr;

void say(std::string_view text) { fwrite(text.data(), 1, text.size(), stdout); }

void ringBell() { say("\a"); }

// ---- The bytes typed -------------------------------------------------------------

// Input is taken as keys up to the cut: the bytes read before the Ctrl-C that
// came as a signal, all of them when none came.
void consume(size_t count) {
  editor->input.erase(0, count);
  if (editor->cut != NO_CUT) editor->cut -= count;
}

std::string_view beforeCut() { return std::string_view(editor->input).substr(0, editor->cut); }

// Reads what the terminal holds, at most room bytes, waiting at most timeout
// ms (-1: for as long as it takes). A signal ends the wait; at the end, errno
// is 0 or that of the read that failed.
Wait readBytes(int timeout, size_t room = 4096) {
  fflush(stdout);
  int ready = waitToRead(STDIN_FILENO, timeout);
  if (ready == 0) return Wait::Timeout;
  char bytes[4096];
  ssize_t got = ready < 0 ? -1 : read(STDIN_FILENO, bytes, std::min(room, sizeof bytes));
  if (got < 0 && errno == EINTR) return Wait::Signal;
  if (got == 0) errno = 0;
  if (got <= 0) return Wait::End;  // the terminal is gone
  editor->input.append(bytes, static_cast<size_t>(got));
  return Wait::Bytes;
}

// A Ctrl-C that came as a signal, while a command ran or at the prompt: the
// bytes the terminal held then were typed (or pasted) before it, and are
// read first; the Ctrl-C acts after them, as at the prompt. Whether one came.
bool placeInterrupt() {
  long typedBefore = takeInterrupt();
  if (typedBefore < 0) return false;
  size_t want = editor->input.size() + static_cast<size_t>(typedBefore);
  while (editor->input.size() < want && readBytes(0, want - editor->input.size()) == Wait::Bytes) {
  }
  editor->cut = editor->input.size();
  return true;
}

// ---- The line --------------------------------------------------------------------

void show() {
  std::string prompt = editor->prompt;
  if (editor->searching)
    prompt = (editor->searchFailed ? "failed search '" : "search '") + editor->pattern + "': ";
  std::vector<VisibleUnit> units = visibleUnits(editor->line);
  size_t before = 0;  // the units before the cursor
  while (before < units.size() && units[before].start + units[before].length <= editor->cursor) before++;
  say(editor->drawing.draw(visibleUnits(prompt), units, before, editor->columns));
}

void leaveLine() {
  show();
  say(editor->drawing.leave());
}

void startLine() {
  editor->line.clear();
  editor->cursor = 0;
  editor->recalled = historyEntries().size();
  editor->searching = editor->tabAddedNothing = editor->quoteNext = false;
  editor->drawing.forget();
  show();
}

void learnWindowSize() {
  int columns = terminalColumns(STDOUT_FILENO);
  editor->columns = columns > 0 ? columns : 80;
}

// Where the visible units before and after offset start and end.
size_t unitStartBefore(size_t offset) {
  size_t start = 0;
  for (const VisibleUnit &unit : visibleUnits(editor->line))
    if (unit.start < offset) start = unit.start;
  return start;
}

size_t unitEndAfter(size_t offset) {
  for (const VisibleUnit &unit : visibleUnits(editor->line))
    if (unit.start + unit.length > offset) return unit.start + unit.length;
  return editor->line.size();
}

// Words are what the shell takes as words: bytes between blanks and tabs.
bool blankAt(size_t at) { return isSeparator(editor->line[at]); }

size_t wordStartBefore(size_t at) {
  while (at > 0 && blankAt(at - 1)) at--;
  while (at > 0 && !blankAt(at - 1)) at--;
  return at;
}

size_t wordEndAfter(size_t at) {
  while (at < editor->line.size() && blankAt(at)) at++;
  while (at < editor->line.size() && !blankAt(at)) at++;
  return at;
}

void insert(std::string_view text) {
  editor->line.insert(editor->cursor, text);
  editor->cursor += text.size();
}

// A byte that becomes text of the line: any but NUL, which no line can hold
// (nor the history file), and LF, which would end it.
void insertByte(unsigned char byte) {
  if (byte == 0 || byte == '\n') return ringBell();
  editor->line.insert(editor->cursor, 1, static_cast<char>(byte));  // no string made: g++ 12 -O3 warns on one
  editor->cursor++;
}

// Cuts the bytes from `from` to `to`, kept for Ctrl-Y unless only deleted.
void cut(size_t from, size_t to, bool keep = true) {
  if (from >= to) return;
  if (keep) editor->killed = editor->line.substr(from, to - from);
  editor->line.erase(from, to - from);
  editor->cursor = from;
}

void recall(size_t entry) {
  const std::vector<std::string> &entries = historyEntries();
  if (editor->recalled == entries.size()) editor->typedLine = editor->line;
  editor->recalled = entry;
  editor->line = entry == entries.size() ? editor->typedLine : entries[entry];
  editor->cursor = editor->line.size();
}

// ---- Tab -------------------------------------------------------------------------

// Tab: what all the candidates (completion.h) share is typed in, with a
// blank after a single one; the bell rings only when nothing was added, and
// a second Tab then lists them in columns under the line, drawn again below.
void complete() {
  std::string_view beforeCursor = std::string_view(editor->line).substr(0, editor->cursor);
  size_t start = beforeCursor.find_last_of(SEPARATORS) + 1;  // npos + 1: 0, the line's start
  std::string_view word = beforeCursor.substr(start);
  bool tooMany = false;
  std::vector<std::string> candidates = completionCandidates(
      beforeCursor.substr(0, start), word, commandWords, commandCount, *heldTree, LISTED_VALUES, &tooMany);
  bool second = std::exchange(editor->tabAddedNothing, false);
  if (tooMany) {
    leaveLine();
    printf("(more than %zu values in the tree begin with \"%s\")\n", LISTED_VALUES,
           visibleForm(word).c_str());
    return show();
  }
  if (candidates.empty()) return ringBell();
  std::string shared = candidates.front();
  for (const std::string &candidate : candidates)
    shared.erase(std::mismatch(shared.begin(), shared.end(), candidate.begin(), candidate.end()).first,
                 shared.end());
  std::string added = shared.substr(word.size()) + (candidates.size() == 1 ? " " : "");
  if (!added.empty()) return insert(added);
  editor->tabAddedNothing = !second;
  if (!second) return ringBell();
  size_t widest = 0;
  for (const std::string &candidate : candidates) widest = std::max(widest, candidate.size());
  size_t perRow = std::max<size_t>(1, static_cast<size_t>(editor->columns) / (widest + 2));
  leaveLine();
  for (size_t i = 0; i < candidates.size(); i++) {
    bool lastOfRow = (i + 1) % perRow == 0 || i + 1 == candidates.size();
    say(candidates[i] + (lastOfRow ? "\n" : std::string(widest + 2 - candidates[i].size(), ' ')));
  }
  show();
}

// ---- Ctrl-R ----------------------------------------------------------------------

// Looks for the pattern in the entries before `from`, the newest first.
void searchBefore(size_t from) {
  const std::vector<std::string> &entries = historyEntries();
  size_t after = std::min(from, entries.size());  // the entry looked at is the one before it
  while (after > 0 && entries[after - 1].find(editor->pattern) == std::string::npos) after--;
  editor->searchFailed = after == 0;
  if (after == 0) return ringBell();
  editor->match = after - 1;
  editor->line = entries[editor->match];
  editor->cursor = editor->line.find(editor->pattern);
}

// A key in a search: text, Ctrl-R and Backspace search on; Ctrl-G and
// Ctrl-C give the line back as it was before Ctrl-R. Returns false for any
// other key, which takes the line found and then acts on it.
bool searchKey(const DecodedKey &key) {
  Key pressed = key.key;
  bool cancel = pressed == Key::Cancel || pressed == Key::Interrupt;
  editor->searching = pressed == Key::Text || pressed == Key::Search || pressed == Key::Backspace;
  if (cancel) {
    editor->line = editor->beforeSearch;
    editor->cursor = editor->cursorBeforeSearch;
  }
  if (!editor->searching) return cancel;
  if (pressed == Key::Text) editor->pattern += static_cast<char>(key.byte);
  if (pressed == Key::Backspace && !editor->pattern.empty()) editor->pattern.pop_back();
  if (pressed == Key::Backspace) editor->match = historyEntries().size();
  if (!editor->pattern.empty()) searchBefore(pressed == Key::Search ? editor->match : editor->match + 1);
  return true;
}

// ---- Keys ------------------------------------------------------------------------

Outcome enter() {
  leaveLine();
  rememberLine(editor->line);
  if (editor->line.size() > LONGEST_LINE) {
    printf("Error: Line longer than %zu characters; nothing was done\n", LONGEST_LINE);
    startLine();
    return Outcome::GoOn;
  }
  editor->typed = editor->line + "\n";
  return Outcome::Line;
}

Outcome actOnKey(const DecodedKey &key) {
  if (editor->searching && searchKey(key)) return Outcome::GoOn;
  std::string &line = editor->line;
  size_t &cursor = editor->cursor;
  size_t entries = historyEntries().size();
  // clang-format off
  switch (key.key) {
    case Key::Text: insertByte(key.byte); break;
    case Key::Enter: return enter();
    case Key::Tab: complete(); break;
    case Key::Left: cursor = unitStartBefore(cursor); break;
    case Key::Right: cursor = unitEndAfter(cursor); break;
    case Key::Home: cursor = 0; break;
    case Key::End: cursor = line.size(); break;
    case Key::WordLeft: cursor = wordStartBefore(cursor); break;
    case Key::WordRight: cursor = wordEndAfter(cursor); break;
    case Key::Up: recall(editor->recalled > 0 ? editor->recalled - 1 : 0); break;
    case Key::Down: recall(std::min(editor->recalled + 1, entries)); break;
    case Key::Backspace: cut(unitStartBefore(cursor), cursor, false); break;
    case Key::Delete: cut(cursor, unitEndAfter(cursor), false); break;
    case Key::DeleteOrEnd:  // the end of input on an empty line, else Delete
      if (line.empty()) return say(editor->drawing.leave()), Outcome::End;
      cut(cursor, unitEndAfter(cursor), false);
      break;
    case Key::DeleteWordBefore: cut(wordStartBefore(cursor), cursor); break;
    case Key::DeleteWordAfter: cut(cursor, wordEndAfter(cursor)); break;
    case Key::KillToEnd: cut(cursor, line.size()); break;
    case Key::KillLine: cut(0, line.size()); break;
    case Key::Yank: insert(editor->killed); break;
    case Key::Search:
      editor->searching = true;
      editor->searchFailed = false;
      editor->match = entries;
      editor->pattern.clear();
      editor->beforeSearch = line;
      editor->cursorBeforeSearch = cursor;
      break;
    case Key::Interrupt: leaveLine(), startLine(); break;  // a fresh prompt on a new line
    case Key::Suspend: fflush(stdout), kill(0, SIGTSTP); break;  // the whole group, as the terminal would
    case Key::Clear: say("\x1b[H\x1b[2J"), editor->drawing.forget(); break;
    case Key::Quote: editor->quoteNext = true; break;
    case Key::PasteStart: editor->pasting = true, editor->pastedEnd = 0; break;
    case Key::PasteEnd: break;
    default: ringBell();
  }
  // clang-format on
  if (key.key != Key::Tab) editor->tabAddedNothing = false;
  return Outcome::GoOn;
}

// A pasted byte, which is text. A CR or LF ends the line (one for the pair,
// in either order), which runs as from a pipe; the paste's end mark after a
// line's end is taken with it, so that nothing seems to wait.
Outcome pastedByte(unsigned char byte) {
  bool lineEnd = byte == '\r' || byte == '\n';
  bool partner = lineEnd && editor->pastedEnd != 0 && byte != editor->pastedEnd && editor->line.empty();
  editor->pastedEnd = lineEnd && !partner ? static_cast<char>(byte) : 0;
  if (!lineEnd) insertByte(byte);
  if (!lineEnd || partner) return Outcome::GoOn;
  if (beforeCut().starts_with(byte == '\r' ? '\n' : '\r')) {
    consume(1);
    editor->pastedEnd = 0;
  }
  if (int end = pasteEndAt(beforeCut(), false); end > 0) {
    consume(static_cast<size_t>(end));
    editor->pasting = false;
  }
  return enter();
}

// Waits a little for the rest of an escape sequence: true when bytes or a
// signal came, to be looked at anew.
bool moreCame() {
  Wait got = readBytes(SEQUENCE_WAIT);
  return got == Wait::Bytes || got == Wait::Signal;
}

// Takes the next key from the bytes read, waiting for the rest of an escape
// sequence, and acts on it.
Outcome takeKey() {
  std::string_view bytes = beforeCut();
  bool more = editor->cut == NO_CUT;  // nothing after a Ctrl-C belongs to a key before it
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (editor->pasting) {
    int end = pasteEndAt(bytes, more);
    if (end < 0 && moreCame()) return Outcome::GoOn;
    editor->pasting = end <= 0;
    consume(end > 0 ? static_cast<size_t>(end) : 1);
    return end > 0 ? Outcome::GoOn : pastedByte(first);
  }
  DecodedKey key = editor->quoteNext ? DecodedKey{Key::Text, 1, first} : decodeKey(bytes, more);
  editor->quoteNext = false;
  if (key.key == Key::Incomplete && moreCame()) return Outcome::GoOn;
  if (key.key == Key::Incomplete) key = decodeKey(bytes, false);
  consume(key.length);
  return actOnKey(key);
}

// ---- Reading lines -----------------------------------------------------------

// Waits for the next line typed behind the prompt. Returns 1 for a line, 0
// at the end of input, -1 with errno set when reading the terminal failed:
// the line it cut off is not run.
int readTypedLine(const char *prompt) {
  usePromptModes(true);
  // A Ctrl-C during the last command, after its output or cutting it short,
  // with nothing typed before it: the prompt only starts a fresh line.
  if (placeInterrupt() && editor->cut == 0) {
    editor->cut = NO_CUT;
    editor->pasting = false;
    say("\n");
  }
  takeResume();
  if (takeResize()) learnWindowSize();  // while the last command ran
  editor->prompt = prompt;
  startLine();
  for (;;) {
    placeInterrupt();
    if (takeResume()) {  // back after Ctrl-Z: a fresh prompt where the cursor is
      takeTerminalBack();
      learnWindowSize();
      say("\r\x1b[K");
      startLine();
    }
    if (takeResize()) {
      learnWindowSize();
      editor->drawing.resized(editor->columns);
      show();
    }
    Outcome outcome = Outcome::GoOn;
    if (editor->cut == 0) {  // the Ctrl-C that came as a signal acts here, and ends a paste left open
      editor->cut = NO_CUT;
      editor->pasting = false;
      outcome = actOnKey(DecodedKey{Key::Interrupt, 1, 0x03});
    } else if (!editor->input.empty()) {
      outcome = takeKey();
    } else if (readBytes(0) != Wait::Bytes) {
      show();  // the keys that came are all taken
      if (readBytes(-1) == Wait::End) {
        int failure = errno;
        leaveLine();
        errno = failure;
        return failure == 0 ? 0 : -1;
      }
    }
    if (outcome != Outcome::GoOn) {
      usePromptModes(false);
      return outcome == Outcome::Line ? 1 : 0;
    }
  }
}

long readEditedLine(char *dst, size_t room, const char *prompt) {
  bool later = !editor->typed.empty();  // a later piece of a line handed over in parts
  if (later && prompt != nullptr) fputs(prompt, stdout);
  int got = later ? 1 : readTypedLine(prompt != nullptr ? prompt : "");
  if (got <= 0) return got;
  size_t piece = std::min(room, editor->typed.size());
  memcpy(dst, editor->typed.data(), piece);
  editor->typed.erase(0, piece);
  return static_cast<long>(piece);
}

}  // namespace

void startLineEditor(const char *const *words, size_t count, struct node *const *tree) {
  editor = new Editor;
  commandWords = words;
  commandCount = count;
  heldTree = tree;
  // Typed text is shown in the terminal's character type; the shell's
  // output uses no locale-dependent formatting, and nothing else changes.
  setlocale(LC_CTYPE, "");
  learnWindowSize();
  startHistory();
  useEditorModes(STDIN_FILENO);
  setInputSource(readEditedLine);
}

bool typedAheadWaits() {
  return editor != nullptr && (!editor->input.empty() || waitToRead(STDIN_FILENO, 0) > 0);
}

const char *terminalForm(const char *text) {
  if (editor == nullptr) return text;
  std::string_view bytes = text;
  if (bytes.ends_with('\n')) bytes.remove_suffix(1);
  static std::string *shown = new std::string;
  *shown = visibleForm(bytes) + (bytes.size() < strlen(text) ? "\n" : "");
  return shown->c_str();
}
