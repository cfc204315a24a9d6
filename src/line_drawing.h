// SPDX-License-Identifier: MIT
// The line being typed as the terminal shows it, over as many rows as it
// takes. Its bytes get their visible form: each character of the locale's
// character type that the terminal can print stays itself, a Tab is a blank,
// and every other byte gets a form of printable ASCII (^D for a control byte,
// ^? for DEL, \xC3 for a byte that is no character or no printable one), so
// that no byte reaches the terminal as a command and none is dropped unseen.
#ifndef LINE_DRAWING_H
#define LINE_DRAWING_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One step of the cursor: a character with the zero-width characters that
// follow it (combining marks), or one byte in its visible form.
struct VisibleUnit {
  size_t start;       // the first byte in the line
  size_t length;      // its bytes
  std::string shown;  // what the terminal is given
  int width;          // the columns that takes
};

// The units of bytes, in the character type of the locale's LC_CTYPE.
std::vector<VisibleUnit> visibleUnits(std::string_view bytes);

// bytes as they are shown: the units' shown text one after another.
std::string visibleForm(std::string_view bytes);

class LineDrawing {
 public:
  // What to write so that the screen shows prompt and line, the cursor
  // before line's unit `cursor` (line.size(): at its end), in a window
  // `columns` wide.
  std::string draw(const std::vector<VisibleUnit> &prompt, const std::vector<VisibleUnit> &line,
                   size_t cursor, int columns);

  // The window is now `columns` wide, and the terminal has wrapped the rows
  // of the line anew, as terminals of today do: the cursor's row within the
  // drawing follows. The next draw writes it all again.
  void resized(int columns);

  // What to write to leave the line: the cursor on the row below it. The
  // next draw starts a new drawing there.
  std::string leave();

  // Nothing drawn is on the screen any more: the next draw starts afresh
  // where the cursor is, at the start of a row.
  void forget() { *this = LineDrawing(); }

 private:
  std::vector<VisibleUnit> units_;  // the prompt's and the line's, as drawn
  size_t cursor_ = 0;               // the unit the cursor is before
  int cursorRow_ = 0;               // the cursor's row, counted from the prompt's
  int columns_ = 80;
  bool drawn_ = false;
};

#endif
