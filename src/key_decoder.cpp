// SPDX-License-Identifier: MIT
// Keys decoded as xterm sends them, as the terminals of today do (the VT220
// forms of Home and End, and SS3 arrows, among them).
#include "key_decoder.h"

#include <algorithm>
#include <iterator>

namespace {

using enum Key;

// Ctrl-@ to Ctrl-_, in order; ESC (Ctrl-[) starts the sequences below.
const Key CONTROL_KEYS[32] = {
    Unbound,   Home,    Left,    Interrupt, DeleteOrEnd, End,      Right,   Cancel,            // @ A-G
    Backspace, Tab,     Enter,   KillToEnd, Clear,       Enter,    Down,    Unbound,           // H-O
    Up,        Unbound, Search,  Unbound,   Unbound,     KillLine, Quote,   DeleteWordBefore,  // P-W
    Unbound,   Yank,    Suspend, Unbound,   Unbound,     Unbound,  Unbound, Unbound,           // X-_
};

struct Sequence {
  std::string_view bytes;  // after the ESC
  Key key;
};

// clang-format off
const Sequence SEQUENCES[] = {
    {"[A", Up}, {"[B", Down}, {"[C", Right}, {"[D", Left}, {"[H", Home}, {"[F", End},
    {"OA", Up}, {"OB", Down}, {"OC", Right}, {"OD", Left}, {"OH", Home}, {"OF", End},
    {"[1~", Home}, {"[7~", Home}, {"[4~", End}, {"[8~", End}, {"[3~", Delete},
    {"[1;5C", WordRight}, {"[1;5D", WordLeft}, {"[1;3C", WordRight}, {"[1;3D", WordLeft},
    {"[200~", PasteStart}, {"[201~", PasteEnd},
    {"b", WordLeft}, {"f", WordRight}, {"d", DeleteWordAfter}, {"\x7f", DeleteWordBefore}, {"\b", DeleteWordBefore},
};
// clang-format on

}  // namespace

DecodedKey decodeKey(std::string_view bytes, bool more) {
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (first == 0x7f) return {Backspace, 1, first};
  if (first >= 0x20) return {Text, 1, first};
  if (first != 0x1b) return {CONTROL_KEYS[first], 1, first};
  // ESC: alone, then a key (Alt), SS3 and one byte, or CSI: parameters and
  // intermediates (0x20 to 0x3f), then a final byte.
  size_t end = bytes.size() > 1 && (bytes[1] == '[' || bytes[1] == 'O') ? 2 : 1;
  while (end >= 2 && bytes[1] == '[' && end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x40) end++;
  if (end >= bytes.size()) return {more ? Incomplete : Unbound, bytes.size(), first};
  unsigned char final = static_cast<unsigned char>(bytes[end]);
  if (end > 1 && (final < 0x40 || final > 0x7e)) return {Unbound, end, first};  // cut short by a control byte
  std::string_view afterEscape = bytes.substr(1, end);
  auto found = std::find_if(std::begin(SEQUENCES), std::end(SEQUENCES),
                            [afterEscape](const Sequence &s) { return s.bytes == afterEscape; });
  return {found == std::end(SEQUENCES) ? Unbound : found->key, end + 1, first};
}

int pasteEndAt(std::string_view bytes, bool more) {
  std::string_view mark = "\x1b[201~";
  if (bytes.starts_with(mark)) return static_cast<int>(mark.size());
  return more && bytes.size() < mark.size() && mark.starts_with(bytes) ? -1 : 0;
}
