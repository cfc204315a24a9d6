// SPDX-License-Identifier: MIT
// The line editor: the keys typed at the prompt act on the line, which is
// drawn after each burst of keys; Enter hands it to the shell's line input.
// A line runs exactly as the same bytes from a pipe, and what it holds is
// shown in its visible form. A line longer than the shell takes in one read
// is not run at all, since its pieces would be commands nobody typed.
#include "line_editor.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "completion.h"
#include "history_file.h"
#include "interrupt.h"
#include "key_decoder.h"
#include "line_drawing.h"
#include "line_input.h"
#include "platform.h"
#include "terminal_modes.h"
#include "visible_text.h"

namespace {

constexpr size_t LISTED_VALUES = 100;  // the most values one Tab lists
constexpr int SEQUENCE_WAIT = 50;      // ms for the rest of a key's escape sequence to come in
constexpr size_t NO_CUT = static_cast<size_t>(-1);

constexpr unsigned char CTRL_C = 0x03;
constexpr unsigned char CTRL_G = 0x07;
constexpr unsigned char CTRL_R = 0x12;
constexpr unsigned char CTRL_V = 0x16;
constexpr char PASTE_START[] = "\x1b[200~";
constexpr char PASTE_END[] = "\x1b[201~";

// What ended the wait for a line.
enum class Outcome { Line, End, GoOn };

struct Editor {
  // The keys.
  std::string input;     // bytes read from the terminal, not yet taken as keys
  size_t cut = NO_CUT;   // where in input a Ctrl-C came as a signal: the bytes before it were typed before it
  bool pasting = false;  // between the terminal's marks of a paste
  char pastedEnd = 0;    // the CR or LF that ended the last pasted line, whose partner may follow
  bool quoteNext = false;  // after Ctrl-V: the next byte is text
  int readFailure = 0;     // the errno of a failed read of the terminal

  // The line.
  std::string prompt;
  std::string line;
  size_t cursor = 0;   // a byte offset, at the start of a visible unit
  std::string killed;  // the text Ctrl-K, Ctrl-U, Ctrl-W and Alt-Backspace cut last, for Ctrl-Y
  bool tabAddedNothing = false;
  LineDrawing drawing;
  int columns = 80;

  // Up and Down.
  size_t recalled = 0;    // the history entry shown; the number of entries: the line being typed
  std::string typedLine;  // the line being typed, kept while entries are shown

  // Ctrl-R.
  bool searching = false;
  bool searchFailed = false;
  std::string pattern;
  size_t match = 0;  // the entry found, while found is set
  bool found = false;
  std::string beforeSearch;
  size_t cursorBeforeSearch = 0;

  // The line handed to the line input, with its newline.
  std::string typed;
  size_t handed = 0;
};

Editor *editor = nullptr;
const char *const *commandWords = nullptr;
size_t commandCount = 0;
struct node *const *heldTree = nullptr;

void say(std::string_view text) { fwrite(text.data(), 1, text.size(), stdout); }

void ringBell() { say("\a"); }

// ---- The keys typed --------------------------------------------------------------

// Ctrl-C drops the pastes that wait before it: a paste is run as a script,
// and Ctrl-C stops it. What was typed before it stays (each whole line typed
// runs; the line typed last is the one Ctrl-C drops).
void dropPastesBefore(size_t end) {
  std::string kept;
  bool inPaste = editor->pasting;
  size_t at = 0;
  while (at < end) {
    std::string_view rest = std::string_view(editor->input).substr(at, end - at);
    std::string_view mark = inPaste ? PASTE_END : PASTE_START;
    if (rest.starts_with(mark)) {
      inPaste = !inPaste;
      at += mark.size();
      continue;
    }
    if (!inPaste) kept += rest[0];
    at++;
  }
  editor->pasting = false;  // a paste still open at the Ctrl-C ends there
  size_t removed = end - kept.size();
  editor->input.replace(0, end, kept);
  if (editor->cut != NO_CUT) editor->cut = editor->cut >= end ? editor->cut - removed : kept.size();
}

// A Ctrl-C typed at the prompt (a byte, keys being the editor's there) among
// the bytes read: the pastes before it are dropped.
void dropPastesBeforeCtrlC() {
  bool inPaste = editor->pasting;
  for (size_t at = 0; at < editor->input.size(); at++) {
    std::string_view rest = std::string_view(editor->input).substr(at);
    if (rest.starts_with(inPaste ? PASTE_END : PASTE_START)) inPaste = !inPaste;
    if (!inPaste && static_cast<unsigned char>(editor->input[at]) == CTRL_C) {
      if (at > 0) dropPastesBefore(at);
      return;
    }
  }
}

enum class Wait { Bytes, Signal, Timeout, End };

// Reads what the terminal holds, waiting at most timeout ms (-1: for as long
// as it takes), at most room bytes. A read that fails is noted.
Wait readBytes(int timeout, size_t room = 4096) {
  fflush(stdout);
  struct pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {signalWakes(), POLLIN, 0}};
  int ready = poll(waits, signalWakes() >= 0 ? 2 : 1, timeout);
  if (ready < 0 && errno == EINTR) return Wait::Signal;
  if (ready == 0) return Wait::Timeout;
  if (ready > 0 && waits[0].revents == 0) {  // a signal came: the editor acts on it first
    takeSignalWakes();
    return Wait::Signal;
  }
  char bytes[4096];
  ssize_t got = ready < 0 ? -1 : read(STDIN_FILENO, bytes, std::min(room, sizeof bytes));
  if (got < 0 && errno == EINTR) return Wait::Signal;
  if (got <= 0) {
    if (got < 0) editor->readFailure = errno;
    return Wait::End;  // the terminal is gone
  }
  editor->input.append(bytes, static_cast<size_t>(got));
  dropPastesBeforeCtrlC();
  return Wait::Bytes;
}

// A Ctrl-C that came as a signal, while a command ran or at the prompt: the
// bytes the terminal held then were typed before it, and are read first; the
// Ctrl-C acts after them.
void placeInterrupt() {
  size_t before = typedBeforeInterrupt();
  forgetInterrupt();
  size_t want = editor->input.size() + before;
  while (editor->input.size() < want && readBytes(0, want - editor->input.size()) == Wait::Bytes) {
  }
  dropPastesBefore(editor->input.size());
  editor->cut = editor->input.size();
}

// ---- The line on the screen ------------------------------------------------------

size_t unitsBefore(const std::vector<VisibleUnit> &units, size_t offset) {
  size_t count = 0;
  while (count < units.size() && units[count].start + units[count].length <= offset) count++;
  return count;
}

std::string searchPrompt() {
  return std::string(editor->searchFailed ? "failed search '" : "search '") + editor->pattern + "': ";
}

void show() {
  std::vector<VisibleUnit> prompt = visibleUnits(editor->searching ? searchPrompt() : editor->prompt);
  std::vector<VisibleUnit> units = visibleUnits(editor->line);
  say(editor->drawing.draw(prompt, units, unitsBefore(units, editor->cursor), editor->columns));
}

// The line is left where it stands, the cursor on the row below it.
void leaveLine() {
  show();
  say(editor->drawing.leave());
}

void startLine() {
  editor->line.clear();
  editor->cursor = 0;
  editor->recalled = historyEntries().size();
  editor->searching = false;
  editor->tabAddedNothing = false;
  editor->quoteNext = false;
  editor->drawing.forget();
  show();
}

void learnWindowSize() {
  int columns = terminalColumns(STDOUT_FILENO);
  editor->columns = columns > 0 ? columns : 80;
}

// ---- Editing ---------------------------------------------------------------------

// The offsets where the units before and after the cursor start and end.
size_t unitStartBefore(size_t offset) {
  size_t start = 0;
  for (const VisibleUnit &unit : visibleUnits(editor->line)) {
    if (unit.start >= offset) break;
    start = unit.start;
  }
  return start;
}

size_t unitEndAfter(size_t offset) {
  for (const VisibleUnit &unit : visibleUnits(editor->line)) {
    if (unit.start + unit.length > offset) return unit.start + unit.length;
  }
  return editor->line.size();
}

// Words are what the shell takes as words: bytes between blanks and tabs.
bool blankAt(size_t at) { return editor->line[at] == ' ' || editor->line[at] == '\t'; }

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

void cut(size_t from, size_t to) {
  if (from >= to) return;
  editor->killed = editor->line.substr(from, to - from);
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

// The candidates of a Tab laid out in columns under the line, which is then
// drawn again below them.
void listCandidates(const std::vector<std::string> &candidates) {
  size_t widest = 0;
  for (const std::string &candidate : candidates) widest = std::max(widest, candidate.size());
  size_t perRow = std::max<size_t>(1, static_cast<size_t>(editor->columns) / (widest + 2));
  leaveLine();
  for (size_t i = 0; i < candidates.size(); i++) {
    bool lastOfRow = (i + 1) % perRow == 0 || i + 1 == candidates.size();
    say(candidates[i]);
    say(lastOfRow ? "\n" : std::string(widest + 2 - candidates[i].size(), ' '));
  }
  show();
}

// Tab: a command word at the start of a line, a held value after "-" and
// "f" (the commands that name one held value), nothing anywhere else. What
// all candidates share is typed in, with a blank after a single one; the
// bell rings only when nothing was added, and a second Tab then lists them.
void complete() {
  std::string_view beforeCursor = std::string_view(editor->line).substr(0, editor->cursor);
  size_t start = beforeCursor.find_last_of(SEPARATORS);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view word = beforeCursor.substr(start);
  bool tooMany = false;
  std::vector<std::string> candidates = completionCandidates(
      beforeCursor.substr(0, start), word, commandWords, commandCount, *heldTree, LISTED_VALUES, &tooMany);
  bool second = editor->tabAddedNothing;
  editor->tabAddedNothing = false;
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
  std::string added = shared.size() > word.size() ? shared.substr(word.size()) : "";
  if (candidates.size() == 1) added += ' ';
  if (!added.empty()) return insert(added);
  if (second) return listCandidates(candidates);
  ringBell();
  editor->tabAddedNothing = true;
}

// ---- Ctrl-R ----------------------------------------------------------------------

// Looks for the pattern in the entries from `from` back; true when found.
bool searchFrom(size_t from) {
  const std::vector<std::string> &entries = historyEntries();
  for (size_t entry = std::min(from, entries.size()); entry-- > 0;) {
    size_t at = entries[entry].find(editor->pattern);
    if (at != std::string::npos) {
      editor->match = entry;
      editor->found = true;
      editor->line = entries[entry];
      editor->cursor = at;
      editor->searchFailed = false;
      return true;
    }
  }
  editor->searchFailed = true;
  ringBell();
  return false;
}

void startSearch() {
  editor->searching = true;
  editor->searchFailed = false;
  editor->found = false;
  editor->pattern.clear();
  editor->beforeSearch = editor->line;
  editor->cursorBeforeSearch = editor->cursor;
}

// Ctrl-G or Ctrl-C: the line as it was before Ctrl-R.
void cancelSearch() {
  editor->searching = false;
  editor->line = editor->beforeSearch;
  editor->cursor = editor->cursorBeforeSearch;
}

// A key in a search. Returns true when it was the search's; any other key
// takes the line found, and then acts on it.
bool searchKey(const DecodedKey &key) {
  size_t entries = historyEntries().size();
  if (key.key == Key::Text) {
    editor->pattern += static_cast<char>(key.byte);
    searchFrom(editor->found ? editor->match + 1 : entries);
    return true;
  }
  if (key.key != Key::Control) {
    editor->searching = false;
    return false;
  }
  switch (key.byte) {
    case CTRL_R:
      if (!editor->pattern.empty()) searchFrom(editor->found ? editor->match : entries);
      return true;
    case 0x7f:
    case 0x08:
      if (!editor->pattern.empty()) editor->pattern.pop_back();
      editor->found = false;
      if (!editor->pattern.empty()) searchFrom(entries);
      return true;
    case CTRL_G:
    case CTRL_C:
      cancelSearch();
      return true;
    default:
      editor->searching = false;
      return false;
  }
}

// ---- Keys ------------------------------------------------------------------------

// Enter: the line is handed over, unless it is too long for one read.
Outcome enter() {
  leaveLine();
  rememberLine(editor->line);
  if (editor->line.size() > LONGEST_LINE) {
    printf("Error: Line longer than %zu characters; nothing was done\n", LONGEST_LINE);
    startLine();
    return Outcome::GoOn;
  }
  editor->typed = editor->line + "\n";
  editor->handed = 0;
  return Outcome::Line;
}

// Ctrl-C at the prompt, or a SIGCONT: a fresh prompt.
void dropLine() {
  leaveLine();
  startLine();
}

Outcome controlKey(unsigned char byte) {
  std::string &line = editor->line;
  size_t &cursor = editor->cursor;
  switch (byte) {
    case 0x01:  // Ctrl-A
      cursor = 0;
      break;
    case 0x02:  // Ctrl-B
      cursor = unitStartBefore(cursor);
      break;
    case CTRL_C:
      dropLine();
      break;
    case 0x04:  // Ctrl-D: the end of input on an empty line, else Delete
      if (line.empty()) {
        say(editor->drawing.leave());
        return Outcome::End;
      }
      if (cursor < line.size()) line.erase(cursor, unitEndAfter(cursor) - cursor);
      break;
    case 0x05:  // Ctrl-E
      cursor = line.size();
      break;
    case 0x06:  // Ctrl-F
      cursor = unitEndAfter(cursor);
      break;
    case 0x08:  // Ctrl-H
    case 0x7f:  // Backspace
      if (cursor > 0) {
        size_t start = unitStartBefore(cursor);
        line.erase(start, cursor - start);
        cursor = start;
      }
      break;
    case '\t':
      complete();
      return Outcome::GoOn;
    case '\n':
    case '\r':
      return enter();
    case 0x0b:  // Ctrl-K
      cut(cursor, line.size());
      break;
    case 0x0c:  // Ctrl-L: the screen cleared, the line at its top
      say("\x1b[H\x1b[2J");
      editor->drawing.forget();
      break;
    case 0x0e:  // Ctrl-N
      if (editor->recalled < historyEntries().size()) recall(editor->recalled + 1);
      break;
    case 0x10:  // Ctrl-P
      if (editor->recalled > 0) recall(editor->recalled - 1);
      break;
    case CTRL_R:
      startSearch();
      break;
    case 0x15:  // Ctrl-U
      cut(0, line.size());
      break;
    case CTRL_V:
      editor->quoteNext = true;
      break;
    case 0x17:  // Ctrl-W
      cut(wordStartBefore(cursor), cursor);
      break;
    case 0x19:  // Ctrl-Y
      insert(editor->killed);
      break;
    case 0x1a:  // Ctrl-Z
      stopAsTheTerminalWould();
      break;
    default:
      ringBell();
  }
  editor->tabAddedNothing = false;
  return Outcome::GoOn;
}

// A byte that becomes text of the line: any but NUL, which no line can hold
// (nor the history file), and LF, which would end it.
void insertByte(unsigned char byte) {
  if (byte == 0 || byte == '\n') return ringBell();
  char text = static_cast<char>(byte);
  insert(std::string_view(&text, 1));
}

Outcome actOnKey(const DecodedKey &key) {
  if (editor->searching && searchKey(key)) return Outcome::GoOn;
  std::string &line = editor->line;
  size_t &cursor = editor->cursor;
  if (key.key != Key::Control) editor->tabAddedNothing = false;
  switch (key.key) {
    case Key::Text:
      insertByte(key.byte);
      break;
    case Key::Control:
      return controlKey(key.byte);
    case Key::Left:
      cursor = unitStartBefore(cursor);
      break;
    case Key::Right:
      cursor = unitEndAfter(cursor);
      break;
    case Key::Home:
      cursor = 0;
      break;
    case Key::End:
      cursor = line.size();
      break;
    case Key::Delete:
      if (cursor < line.size()) line.erase(cursor, unitEndAfter(cursor) - cursor);
      break;
    case Key::Up:
      if (editor->recalled > 0) recall(editor->recalled - 1);
      break;
    case Key::Down:
      if (editor->recalled < historyEntries().size()) recall(editor->recalled + 1);
      break;
    case Key::WordLeft:
      cursor = wordStartBefore(cursor);
      break;
    case Key::WordRight:
      cursor = wordEndAfter(cursor);
      break;
    case Key::DeleteWordBefore:
      cut(wordStartBefore(cursor), cursor);
      break;
    case Key::DeleteWordAfter:
      cut(cursor, wordEndAfter(cursor));
      break;
    case Key::PasteStart:
      editor->pasting = true;
      editor->pastedEnd = 0;
      break;
    case Key::PasteEnd:
      break;
    case Key::Unbound:
    case Key::Incomplete:
      ringBell();
      break;
  }
  return Outcome::GoOn;
}

// A pasted byte, which is text. A CR or LF ends the line (one for the pair,
// in either order), which runs as from a pipe. The paste's end mark that
// follows a line's end is taken with it, so that nothing seems to wait.
Outcome pastedByte(unsigned char byte) {
  bool lineEnd = byte == '\r' || byte == '\n';
  if (lineEnd && editor->pastedEnd != 0 && byte != editor->pastedEnd && editor->line.empty()) {
    editor->pastedEnd = 0;
    return Outcome::GoOn;
  }
  editor->pastedEnd = 0;
  if (!lineEnd) {
    insertByte(byte);
    return Outcome::GoOn;
  }
  std::string_view rest = editor->input;
  if (!rest.empty() && (rest[0] == '\r' || rest[0] == '\n') && rest[0] != static_cast<char>(byte)) {
    editor->input.erase(0, 1);
    rest = editor->input;
  } else {
    editor->pastedEnd = static_cast<char>(byte);
  }
  if (rest.starts_with(PASTE_END)) {
    editor->input.erase(0, sizeof PASTE_END - 1);
    editor->pasting = false;
  }
  return enter();
}

// Takes the next key from the bytes read, waiting for the rest of an escape
// sequence; Outcome::GoOn once it has acted on it, or nothing was there.
Outcome takeKey() {
  std::string_view bytes =
      std::string_view(editor->input).substr(0, std::min(editor->cut, editor->input.size()));
  bool more = editor->cut == NO_CUT;
  if (bytes.empty()) return Outcome::GoOn;
  if (editor->pasting) {
    int end = pasteEndAt(bytes, more);
    if (end < 0 && readBytes(SEQUENCE_WAIT) == Wait::Bytes) return Outcome::GoOn;
    if (end > 0) {
      editor->input.erase(0, static_cast<size_t>(end));
      if (editor->cut != NO_CUT) editor->cut -= static_cast<size_t>(end);
      editor->pasting = false;
      return Outcome::GoOn;
    }
    unsigned char byte = static_cast<unsigned char>(bytes[0]);
    editor->input.erase(0, 1);
    if (editor->cut != NO_CUT) editor->cut--;
    return pastedByte(byte);
  }
  if (editor->quoteNext) {  // after Ctrl-V the next byte is text, ESC too
    editor->quoteNext = false;
    unsigned char byte = static_cast<unsigned char>(bytes[0]);
    editor->input.erase(0, 1);
    if (editor->cut != NO_CUT) editor->cut--;
    insertByte(byte);
    return Outcome::GoOn;
  }
  DecodedKey key = decodeKey(bytes, more);
  if (key.key == Key::Incomplete) {
    Wait got = readBytes(SEQUENCE_WAIT);
    if (got == Wait::Bytes || got == Wait::Signal) return Outcome::GoOn;
    key = decodeKey(bytes, false);
  }
  editor->input.erase(0, key.length);
  if (editor->cut != NO_CUT) editor->cut -= key.length;
  return actOnKey(key);
}

// ---- Reading lines -----------------------------------------------------------

// Waits for the next line typed behind the prompt. Returns 1 for a line, 0
// at the end of input, -1 with errno set when reading the terminal failed:
// the line it cut off is not run.
int readTypedLine(const char *prompt) {
  enterPromptModes();
  if (interruptRequested()) {  // during the last command, after its output or cutting it short
    placeInterrupt();
    if (editor->cut == 0) {  // nothing typed before it: the prompt only starts a fresh line
      editor->cut = NO_CUT;
      say("\n");
    }
  }
  forgetResume();
  if (resizeNoted()) {  // while the last command ran
    forgetResize();
    learnWindowSize();
  }
  editor->prompt = prompt;
  startLine();
  for (;;) {
    if (interruptRequested()) placeInterrupt();
    if (resumeNoted()) {  // back after Ctrl-Z: a fresh prompt where the cursor is
      forgetResume();
      takeTerminalBack();
      learnWindowSize();
      say("\r\x1b[K");
      startLine();
    }
    if (resizeNoted()) {
      forgetResize();
      learnWindowSize();
      editor->drawing.resized(editor->columns);
      show();
    }
    if (editor->cut == 0) {  // the Ctrl-C that came as a signal acts here
      editor->cut = NO_CUT;
      actOnKey(DecodedKey{Key::Control, 1, CTRL_C});
      continue;
    }
    if (editor->input.empty()) {
      if (readBytes(0) == Wait::Bytes) continue;
      show();  // the keys that came are all taken
      Wait got = readBytes(-1);
      if (got == Wait::End) {
        leaveLine();
        if (editor->readFailure == 0) return 0;
        errno = editor->readFailure;
        return -1;
      }
      continue;
    }
    Outcome outcome = takeKey();
    if (outcome == Outcome::Line) {
      leavePromptModes();
      return 1;
    }
    if (outcome == Outcome::End) {
      leavePromptModes();
      return 0;
    }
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

// Whether text holds a byte that is no printable ASCII, but for a newline at
// its end.
bool needsVisibleForm(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return std::any_of(text.begin(), text.end(), [](char c) { return c < 0x20 || c >= 0x7f; });
}

}  // namespace

void startLineEditor(const char *const *words, size_t count, struct node *const *tree) {
  keepUsersTerminalModes(STDIN_FILENO);
  editor = new Editor;
  commandWords = words;
  commandCount = count;
  heldTree = tree;
  // Typed text is shown in the terminal's character type; the shell's
  // output uses no locale-dependent formatting, and nothing else changes.
  setlocale(LC_CTYPE, "");
  learnWindowSize();
  startHistory();
  useEditorModes(termMarksPastes(getenv("TERM")));
  catchSignals();
  setInputSource(readEditedLine);
}

bool typedAheadWaits() {
  if (editor == nullptr) return false;
  if (!editor->input.empty()) return true;
  struct pollfd terminal = {STDIN_FILENO, POLLIN, 0};
  return poll(&terminal, 1, 0) > 0;
}

const char *terminalForm(const char *text) {
  if (editor == nullptr || !needsVisibleForm(text)) return text;
  static std::string *shown = new std::string;
  std::string_view bytes = text;
  bool newline = bytes.ends_with('\n');
  if (newline) bytes.remove_suffix(1);
  *shown = visibleForm(bytes);
  if (newline) *shown += '\n';
  return shown->c_str();
}
