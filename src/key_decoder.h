// SPDX-License-Identifier: MIT
// The keys in the bytes a terminal sends: text, the control keys, and the
// escape sequences of the arrows, Home, End, Delete, the Alt keys and the
// marks around a paste, all known here and nowhere else.
#ifndef KEY_DECODER_H
#define KEY_DECODER_H

#include <cstddef>
#include <string_view>

// clang-format off
enum class Key {
  Text,  // a byte of text
  Enter, Tab, Backspace, Delete, DeleteOrEnd, Left, Right, Home, End, Up, Down, WordLeft, WordRight,
  DeleteWordBefore, DeleteWordAfter, KillToEnd, KillLine, Yank, Search, Cancel, Interrupt, Suspend, Clear,
  Quote, PasteStart, PasteEnd,
  Unbound,     // a key, whole sequence or Alt key that does nothing here: the bell
  Incomplete,  // the bytes may be the start of a sequence: wait for more
};
// clang-format on

struct DecodedKey {
  Key key;
  size_t length;       // the bytes it took
  unsigned char byte;  // the first of them
};

// The key at the start of bytes (not empty). With more false, no more bytes
// are coming soon, so a sequence cut short is taken as what it is: a lone
// ESC, or an unbound key.
DecodedKey decodeKey(std::string_view bytes, bool more);

// Within a paste, where every byte is text: the length of the paste's end
// mark at the start of bytes, 0 when there is none, or -1 when bytes may be
// its start (with more bytes to come).
int pasteEndAt(std::string_view bytes, bool more);

#endif
