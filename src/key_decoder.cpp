// SPDX-License-Identifier: MIT
// Decoding keys from the bytes of a terminal: xterm's sequences, which the
// terminals of today send (the VT220 forms of Home and End, and SS3 arrows
// in application mode, among them).
#include "key_decoder.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr unsigned char ESCAPE = 0x1b;
constexpr char PASTE_END[] = "\x1b[201~";

struct Sequence {
  std::string_view bytes;  // after the ESC
  Key key;
};

const Sequence SEQUENCES[] = {
    {"[A", Key::Up},          {"[B", Key::Down},          {"[C", Key::Right},       {"[D", Key::Left},
    {"[H", Key::Home},        {"[F", Key::End},           {"OA", Key::Up},          {"OB", Key::Down},
    {"OC", Key::Right},       {"OD", Key::Left},          {"OH", Key::Home},        {"OF", Key::End},
    {"[1~", Key::Home},       {"[7~", Key::Home},         {"[4~", Key::End},        {"[8~", Key::End},
    {"[3~", Key::Delete},     {"[1;5C", Key::WordRight},  {"[1;5D", Key::WordLeft}, {"[1;3C", Key::WordRight},
    {"[1;3D", Key::WordLeft}, {"[200~", Key::PasteStart}, {"[201~", Key::PasteEnd},
};

Key sequenceKey(std::string_view afterEscape) {
  auto found = std::find_if(std::begin(SEQUENCES), std::end(SEQUENCES),
                            [afterEscape](const Sequence &s) { return s.bytes == afterEscape; });
  return found == std::end(SEQUENCES) ? Key::Unbound : found->key;
}

// The key of ESC followed by byte, the Alt keys.
Key altKey(unsigned char byte) {
  switch (byte) {
    case 'b':
      return Key::WordLeft;
    case 'f':
      return Key::WordRight;
    case 'd':
      return Key::DeleteWordAfter;
    case 0x7f:
    case 0x08:
      return Key::DeleteWordBefore;
    default:
      return Key::Unbound;
  }
}

}  // namespace

DecodedKey decodeKey(std::string_view bytes, bool more) {
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (first != ESCAPE) {
    bool control = first < 0x20 || first == 0x7f;
    return DecodedKey{control ? Key::Control : Key::Text, 1, first};
  }
  if (bytes.size() == 1) return DecodedKey{more ? Key::Incomplete : Key::Unbound, 1, first};
  unsigned char second = static_cast<unsigned char>(bytes[1]);
  if (second == 'O') {  // SS3: one more byte
    if (bytes.size() == 2) return DecodedKey{more ? Key::Incomplete : Key::Unbound, 2, first};
    return DecodedKey{sequenceKey(bytes.substr(1, 2)), 3, first};
  }
  if (second != '[') return DecodedKey{altKey(second), 2, first};
  // CSI: parameter and intermediate bytes (0x20 to 0x3f), then a final byte.
  size_t end = 2;
  while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
         static_cast<unsigned char>(bytes[end]) < 0x40)
    end++;
  if (end == bytes.size()) return DecodedKey{more ? Key::Incomplete : Key::Unbound, end, first};
  unsigned char final = static_cast<unsigned char>(bytes[end]);
  if (final < 0x40 || final > 0x7e)
    return DecodedKey{Key::Unbound, end, first};  // cut short by a control byte
  return DecodedKey{sequenceKey(bytes.substr(1, end)), end + 1, first};
}

int pasteEndAt(std::string_view bytes, bool more) {
  std::string_view mark = PASTE_END;
  if (bytes.starts_with(mark)) return static_cast<int>(mark.size());
  if (more && bytes.size() < mark.size() && mark.starts_with(bytes)) return -1;
  return 0;
}
