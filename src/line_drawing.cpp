// SPDX-License-Identifier: MIT
// The visible form of a line's bytes, and the line drawn over the rows it
// takes: text added at the end is only written, anything else is written
// again from the prompt on. Only relative moves are used (CR, cursor up,
// cursor forward, erase below), which every terminal of today has.
#include "line_drawing.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform.h"

namespace {

const char HEX[] = "0123456789ABCDEF";

VisibleUnit byteShown(std::string_view bytes, size_t at) {
  unsigned char byte = static_cast<unsigned char>(bytes[at]);
  std::string shown = {'\\', 'x', HEX[byte >> 4], HEX[byte & 0xf]};
  if (byte < 0x20 || byte == 0x7f) shown = {'^', static_cast<char>(byte ^ 0x40)};
  if (byte == '\t') shown = " ";  // a word separator, as a blank is
  return VisibleUnit{at, 1, shown, static_cast<int>(shown.size())};
}

struct Position {
  int row;
  int column;
};

// Where the cursor shows before unit upTo (units.size(): after the text). A
// narrow unit's columns go on to the next row as the row fills, a wide
// character that does not fit what is left of the row goes there whole, and
// a cursor after a full row shows at the start of the next.
Position place(const std::vector<VisibleUnit> &units, size_t upTo, int columns) {
  Position at{0, 0};
  columns = std::max(columns, 1);
  for (size_t i = 0;; i++) {
    int width = i < units.size() ? units[i].width : 1;
    bool whole = width > 1 && static_cast<unsigned char>(units[i].shown[0]) >= 0x80;  // one wide character
    if (at.column + (whole ? width : 1) > columns) at = {at.row + 1, 0};
    if (i == upTo) return at;
    at.column += width;
    while (!whole && at.column > columns) at = {at.row + 1, at.column - columns};
  }
}

std::string shownText(const std::vector<VisibleUnit> &units) {
  std::string shown;
  for (const VisibleUnit &unit : units) shown += unit.shown;
  return shown;
}

// Cursor up n rows, or forward n columns.
std::string move(int n, char direction) {
  return n <= 0 ? std::string() : "\x1b[" + std::to_string(n) + direction;
}

std::string moveTo(Position from, Position to) {
  std::string moves = move(from.row - to.row, 'A');
  if (to.row > from.row) moves += std::string(static_cast<size_t>(to.row - from.row), '\n');
  return moves + "\r" + move(to.column, 'C');
}

}  // namespace

std::vector<VisibleUnit> visibleUnits(std::string_view bytes) {
  std::vector<VisibleUnit> units;
  mbstate_t state = {};
  for (size_t at = 0; at < bytes.size();) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    wchar_t character = 0;
    size_t length =
        byte < 0x20 || byte == 0x7f ? 0 : mbrtowc(&character, bytes.data() + at, bytes.size() - at, &state);
    int width = length == 0 || length > bytes.size() - at ? -1 : characterWidth(character);
    if (width < 0 || (width == 0 && units.empty()) || !iswprint(static_cast<wint_t>(character))) {
      state = {};
      units.push_back(byteShown(bytes, at));
      length = 1;
    } else if (width == 0) {  // a combining mark joins the character before it
      units.back().length += length;
      units.back().shown.append(bytes.substr(at, length));
    } else {
      units.push_back(VisibleUnit{at, length, std::string(bytes.substr(at, length)), width});
    }
    at += length;
  }
  return units;
}

std::string visibleForm(std::string_view bytes) { return shownText(visibleUnits(bytes)); }

std::string LineDrawing::draw(const std::vector<VisibleUnit> &prompt, const std::vector<VisibleUnit> &line,
                              size_t cursor, int columns) {
  std::vector<VisibleUnit> units = prompt;
  units.insert(units.end(), line.begin(), line.end());
  std::string shown = shownText(units), before = shownText(units_);
  size_t cursorUnit = prompt.size() + cursor;
  bool appended = drawn_ && columns == columns_ && cursor_ == units_.size() && cursorUnit == units.size() &&
                  shown.starts_with(before) && units.size() >= units_.size();
  Position end = place(units, units.size(), columns);
  std::string out =
      appended ? shown.substr(before.size()) : (drawn_ ? move(cursorRow_, 'A') + "\r" : "") + shown;
  if (end.column == 0 && end.row > 0) out += " \r";  // after a full row: the cursor shows on the next
  if (!appended && drawn_) out += "\x1b[J";          // what is left of a longer drawing
  Position target = place(units, cursorUnit, columns);
  if (target.row != end.row || target.column != end.column) out += moveTo(end, target);
  units_ = std::move(units);
  cursor_ = cursorUnit;
  cursorRow_ = target.row;
  columns_ = columns;
  drawn_ = true;
  return out;
}

void LineDrawing::resized(int columns) {
  if (drawn_) cursorRow_ = place(units_, cursor_, columns).row;
  columns_ = 0;  // drawn again whole
}

std::string LineDrawing::leave() {
  int rowsBelow =
      drawn_ && cursor_ < units_.size() ? place(units_, units_.size(), columns_).row - cursorRow_ : 0;
  forget();
  return std::string(static_cast<size_t>(std::max(rowsBelow, 0)) + 1, '\n');
}
