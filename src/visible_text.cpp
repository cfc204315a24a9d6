// SPDX-License-Identifier: MIT
// The visible form of a line's bytes, in the locale's character type.
#include "visible_text.h"

#include <cwchar>
#include <cwctype>

#include "platform.h"

namespace {

const char HEX[] = "0123456789ABCDEF";

VisibleUnit byteShown(std::string_view bytes, size_t at) {
  unsigned char byte = static_cast<unsigned char>(bytes[at]);
  std::string shown;
  if (byte == '\t') {
    shown = " ";  // a word separator, as a blank is
  } else if (byte < 0x20 || byte == 0x7f) {
    shown = {'^', static_cast<char>(byte ^ 0x40)};
  } else {
    shown = {'\\', 'x', HEX[byte >> 4], HEX[byte & 0xf]};
  }
  int width = static_cast<int>(shown.size());
  return VisibleUnit{at, 1, std::move(shown), width};
}

}  // namespace

std::vector<VisibleUnit> visibleUnits(std::string_view bytes) {
  std::vector<VisibleUnit> units;
  mbstate_t state = {};
  for (size_t at = 0; at < bytes.size();) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte < 0x7f) {  // ASCII text, the common case, in every locale
      units.push_back(VisibleUnit{at, 1, std::string(1, static_cast<char>(byte)), 1});
      at++;
      continue;
    }
    wchar_t character = 0;
    size_t length =
        byte < 0x20 || byte == 0x7f ? 0 : mbrtowc(&character, bytes.data() + at, bytes.size() - at, &state);
    int width = length == 0 || length > bytes.size() - at ? -1 : characterWidth(character);
    if (width < 0 || (width == 0 && units.empty()) || !iswprint(static_cast<wint_t>(character))) {
      state = {};
      units.push_back(byteShown(bytes, at));
      at++;
      continue;
    }
    std::string_view text = bytes.substr(at, length);
    if (width == 0) {  // a combining mark joins the character before it
      VisibleUnit &last = units.back();
      last.length += length;
      last.shown.append(text);
    } else {
      units.push_back(VisibleUnit{at, length, std::string(text), width});
    }
    at += length;
  }
  return units;
}

std::string visibleForm(std::string_view bytes) {
  std::string shown;
  for (const VisibleUnit &unit : visibleUnits(bytes)) shown += unit.shown;
  return shown;
}
