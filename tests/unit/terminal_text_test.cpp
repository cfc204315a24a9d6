// SPDX-License-Identifier: MIT
// The terminal layer's pure parts: keys decoded from the bytes a terminal
// sends, the visible form of a line's bytes in a locale's character type,
// and the line drawn over the rows of a window.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "key_decoder.h"
#include "line_drawing.h"

namespace {

TEST(key_decoder, keys_and_their_lengths) {
  struct Case {
    std::string bytes;
    bool more;
    Key key;
    size_t length;
  };
  const Case cases[] = {
      {"a", true, Key::Text, 1},
      {"\xc3\xa9", true, Key::Text, 1},  // text goes byte by byte
      {"\x01", true, Key::Home, 1},      // the control keys of a shell's line editing
      {"\x03", true, Key::Interrupt, 1},
      {"\x04", true, Key::DeleteOrEnd, 1},
      {"\x17", true, Key::DeleteWordBefore, 1},
      {"\x1a", true, Key::Suspend, 1},
      {"\x1c", true, Key::Unbound, 1},  // Ctrl-\ is no key here
      {"\r", true, Key::Enter, 1},
      {"\n", true, Key::Enter, 1},
      {"\x7f", true, Key::Backspace, 1},
      {"\x1b[D", true, Key::Left, 3},
      {"\x1b[Cx", true, Key::Right, 3},  // a key typed with the next one
      {"\x1bOH", true, Key::Home, 3},
      {"\x1b[4~", true, Key::End, 4},
      {"\x1b[3~", true, Key::Delete, 4},
      {"\x1b[1;5D", true, Key::WordLeft, 6},
      {"\x1b"
       "b",
       true, Key::WordLeft, 2},
      {"\x1b"
       "f",
       true, Key::WordRight, 2},
      {"\x1b\x7f", true, Key::DeleteWordBefore, 2},
      {"\x1b"
       "d",
       true, Key::DeleteWordAfter, 2},
      {"\x1b"
       "x",
       true, Key::Unbound, 2},               // Alt-x opens nothing
      {"\x1b[15~", true, Key::Unbound, 5},   // F5
      {"\x1bOP", true, Key::Unbound, 3},     // F1
      {"\x1b[1;2A", true, Key::Unbound, 6},  // Shift-Up
      {"\x1b[200~", true, Key::PasteStart, 6},
      {"\x1b[201~", true, Key::PasteEnd, 6},
      {"\x1b", true, Key::Incomplete, 1},
      {"\x1b[1;", true, Key::Incomplete, 4},
      {"\x1b", false, Key::Unbound, 1},       // a lone ESC
      {"\x1b[1;", false, Key::Unbound, 4},    // cut short: taken whole, so none of it becomes text
      {"\x1b[1\x03", true, Key::Unbound, 3},  // cut short by a control byte, which stays
  };
  for (const Case &c : cases) {
    DecodedKey got = decodeKey(c.bytes, c.more);
    EXPECT_EQ(got.key, c.key) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(decodeKey("7", true).byte, '7');
  EXPECT_EQ(pasteEndAt("\x1b[201~x", true), 6);
  EXPECT_EQ(pasteEndAt("\x1b[20", true), -1);
  EXPECT_EQ(pasteEndAt("\x1b[20", false), 0);
  EXPECT_EQ(pasteEndAt("\x1b[A", true), 0);
}

// The units' shown texts and widths.
std::vector<std::string> shown(const std::string &bytes) {
  std::vector<std::string> texts;
  for (const VisibleUnit &unit : visibleUnits(bytes))
    texts.push_back(unit.shown + "/" + std::to_string(unit.width));
  return texts;
}

TEST(visible_text, control_bytes_and_bytes_of_no_character_are_shown_visibly) {
  ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(shown("a\tb"), (std::vector<std::string>{"a/1", " /1", "b/1"}));
  EXPECT_EQ(shown("4\x1b"
                  "1\x04\x7f"),
            (std::vector<std::string>{"4/1", "^[/2", "1/1", "^D/2", "^?/2"}));
  EXPECT_EQ(visibleForm("12\xc2\xa0"
                        "3"),
            "12\\xC2\\xA03");  // under C, no byte above 127 is a character
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(visibleForm("12\xc2\xa0"
                        "3"),
            "12\xc2\xa0"
            "3");
  // A wide character takes two columns; a combining mark joins the letter before it.
  EXPECT_EQ(shown("\xe4\xb8\xad"
                  "e\xcc\x81"),
            (std::vector<std::string>{"\xe4\xb8\xad/2", "e\xcc\x81/1"}));
  std::vector<VisibleUnit> units = visibleUnits("xe\xcc\x81y");
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[1].start, 1u);
  EXPECT_EQ(units[1].length, 3u);
  // A character cut short, a C1 control and a lone combining mark are bytes.
  EXPECT_EQ(visibleForm("\xc3"), "\\xC3");
  EXPECT_EQ(visibleForm("\xc2\x9b"), "\\xC2\\x9B");
  EXPECT_EQ(visibleForm("\xcc\x81"), "\\xCC\\x81");
  setlocale(LC_CTYPE, "C");
}

std::vector<VisibleUnit> ascii(const std::string &text) { return visibleUnits(text); }

TEST(line_drawing, text_added_at_the_end_is_only_written) {
  LineDrawing drawing;
  EXPECT_EQ(drawing.draw(ascii("> "), ascii(""), 0, 80), "> ");
  EXPECT_EQ(drawing.draw(ascii("> "), ascii("f 1"), 3, 80), "f 1");
  // Anything else is drawn again from the prompt on, then the cursor placed.
  EXPECT_EQ(drawing.draw(ascii("> "), ascii("f 12"), 2, 80), "\r> f 12\x1b[J\r\x1b[4C");
  EXPECT_EQ(drawing.leave(), "\n");
}

TEST(line_drawing, a_line_over_several_rows) {
  LineDrawing drawing;
  std::string line(25, 'x');  // "> " and 25 columns: rows of 10, 10 and 7
  drawing.draw(ascii("> "), ascii(""), 0, 10);
  EXPECT_EQ(drawing.draw(ascii("> "), ascii(line), 0, 10), "\r> " + line + "\x1b[J\x1b[2A\r\x1b[2C");
  EXPECT_EQ(drawing.draw(ascii("> "), ascii(line), 0, 10), "\r> " + line + "\x1b[J\x1b[2A\r\x1b[2C");
  // From the first row: back there, written again, the cursor at the end.
  EXPECT_EQ(drawing.draw(ascii("> "), ascii(line + "yyy"), 28, 10), "\r> " + line + "yyy \r\x1b[J");
  // The window narrowed to 5 columns, the rows wrapped anew: the cursor,
  // after 30 columns, is now on row 6, where the drawing starts back up.
  drawing.resized(5);
  EXPECT_EQ(drawing.draw(ascii("> "), ascii(line + "yyy"), 28, 5).substr(0, 5), "\x1b[6A\r");
  // A wide character that does not fit what is left of a row starts the next.
  LineDrawing wide;
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  wide.draw(ascii("> "), ascii(""), 0, 4);
  std::string text =
      "a\xe4\xb8\xad"
      "b";
  EXPECT_EQ(wide.draw(ascii("> "), visibleUnits(text), 2, 4), "\r> " + text + "\x1b[J\r\x1b[2C");
  EXPECT_EQ(wide.leave(), "\n");
  // One wider than the window itself stays whole on its row.
  LineDrawing narrow;
  narrow.draw(ascii(""), ascii(""), 0, 1);
  EXPECT_EQ(narrow.draw(ascii(""),
                        visibleUnits("\xe4\xb8\xad"
                                     "ab"),
                        1, 1),
            "\r\xe4\xb8\xad"
            "ab \r\x1b[J\x1b[2A\r");
  setlocale(LC_CTYPE, "C");
}

}  // namespace
