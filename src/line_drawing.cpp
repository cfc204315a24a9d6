// SPDX-License-Identifier: MIT
// Drawing the line being typed over the rows it takes.
#include "line_drawing.h"

#include <algorithm>

namespace {

// Cursor up n rows, or forward n columns.
std::string move(int n, char direction) {
  return n <= 0 ? std::string() : "\x1b[" + std::to_string(n) + direction;
}

}  // namespace

// Where cell upTo starts (with upTo == cells.size(), where the text ends):
// a narrow column that finds the row full goes to the next one, and so does
// a wide character that does not fit what is left of the row. The end may
// be one past the last column, where the terminal waits to wrap.
LineDrawing::Position LineDrawing::place(const std::vector<Cell> &cells, size_t upTo, int columns) {
  Position at{0, 0};
  for (size_t i = 0; i < upTo; i++) {
    const Cell &cell = cells[i];
    if (cell.whole) {
      if (at.column + cell.width > columns) at = {at.row + 1, 0};
      at.column += cell.width;
      continue;
    }
    for (int column = 0; column < cell.width; column++) {
      if (at.column >= columns) at = {at.row + 1, 0};
      at.column++;
    }
  }
  if (upTo < cells.size() && cells.size() > 0) {  // where the cell's first column lands
    const Cell &next = cells[upTo];
    if (at.column >= columns || (next.whole && at.column + next.width > columns)) at = {at.row + 1, 0};
  }
  return at;
}

std::string LineDrawing::moveTo(Position from, Position to) const {
  std::string moves = move(from.row - to.row, 'A');
  if (to.row > from.row) moves += std::string(static_cast<size_t>(to.row - from.row), '\n');
  return moves + "\r" + move(to.column, 'C');
}

std::string LineDrawing::draw(const std::vector<VisibleUnit> &prompt, const std::vector<VisibleUnit> &line,
                              size_t cursor, int columns) {
  if (columns <= 0) columns = 80;
  std::vector<Cell> cells;
  std::string shown;
  cells.reserve(prompt.size() + line.size());
  for (const auto *units : {&prompt, &line}) {
    for (const VisibleUnit &unit : *units) {
      bool wide = unit.width > 1 && static_cast<unsigned char>(unit.shown[0]) >= 0x80;
      cells.push_back(Cell{unit.width, wide});
      shown += unit.shown;
    }
  }
  size_t cursorCell = prompt.size() + cursor;
  std::string out;
  bool atEnd = cursorCell == cells.size();
  bool appended = drawn_ && columns == columns_ && cursor_ == cells_.size() && atEnd &&
                  shown.compare(0, shown_.size(), shown_) == 0 && cells.size() >= cells_.size();
  Position end = place(cells, cells.size(), columns);
  if (appended) {
    out = shown.substr(shown_.size());
  } else {
    if (drawn_) out = move(cursorRow_, 'A') + "\r";
    out += shown;
  }
  if (end.column >= columns) {  // past the last column: the next row, so that the cursor shows there
    out += " \r";
    end = {end.row + 1, 0};
  }
  if (!appended && drawn_) out += "\x1b[J";  // what is left of a longer drawing
  Position target = atEnd ? end : place(cells, cursorCell, columns);
  if (target.row != end.row || target.column != end.column) out += moveTo(end, target);
  cells_ = std::move(cells);
  shown_ = std::move(shown);
  cursor_ = cursorCell;
  cursorRow_ = target.row;
  columns_ = columns;
  drawn_ = true;
  return out;
}

void LineDrawing::resized(int columns) {
  if (columns <= 0) columns = 80;
  if (drawn_) {
    Position cursor = place(cells_, cursor_, columns);
    cursorRow_ = cursor.column >= columns ? cursor.row + 1 : cursor.row;
  }
  columns_ = 0;  // drawn again whole
}

std::string LineDrawing::leave() {
  int rowsBelow = 0;
  if (drawn_ && cursor_ < cells_.size()) {
    Position end = place(cells_, cells_.size(), columns_);
    rowsBelow = (end.column >= columns_ ? end.row + 1 : end.row) - cursorRow_;
  }
  forget();
  return std::string(static_cast<size_t>(std::max(rowsBelow, 0)) + 1, '\n');
}

void LineDrawing::forget() {
  cells_.clear();
  shown_.clear();
  cursor_ = 0;
  cursorRow_ = 0;
  drawn_ = false;
}
