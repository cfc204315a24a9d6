// SPDX-License-Identifier: MIT
// The bytes of a line as a terminal is to show them: each character of the
// locale's character type that the terminal can print stays itself, a Tab
// is a blank, and every other byte gets a visible form of printable ASCII
// (^D for a control byte, ^? for DEL, \xC3 for a byte that is no character
// or no printable one), so that no byte reaches the terminal as a command
// and none is dropped unseen.
#ifndef VISIBLE_TEXT_H
#define VISIBLE_TEXT_H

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

#endif
