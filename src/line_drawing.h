// SPDX-License-Identifier: MIT
// The line being typed, drawn on the terminal: the prompt and the line's
// visible units over as many rows as the window's width needs, the cursor
// put where it is in the line. It keeps what it last drew, and where, so
// that each drawing replaces the last in place: text added at the end is
// only written, anything else is written again from the prompt on. Only
// relative moves are used (CR, cursor up, cursor forward, erase below), which
// every terminal of today has.
#ifndef LINE_DRAWING_H
#define LINE_DRAWING_H

#include <cstddef>
#include <string>
#include <vector>

#include "visible_text.h"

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

  // What to write to leave the line: the cursor after its end, then on the
  // row below it. The next draw starts a new drawing there.
  std::string leave();

  // Nothing drawn is on the screen any more: the next draw starts afresh
  // where the cursor is, at the start of a row.
  void forget();

 private:
  struct Cell {
    int width;
    bool whole;  // one wide character, which the terminal moves to the next row whole
  };
  struct Position {
    int row;
    int column;
  };
  static Position place(const std::vector<Cell> &cells, size_t upTo, int columns);
  std::string moveTo(Position from, Position to) const;

  std::vector<Cell> cells_;  // the prompt's and the line's, as drawn
  std::string shown_;        // the text written for them
  size_t cursor_ = 0;        // the cell the cursor is before
  int cursorRow_ = 0;        // the cursor's row, counted from the prompt's
  int columns_ = 80;
  bool drawn_ = false;
};

#endif
