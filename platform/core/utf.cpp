// UTF-8 <-> UTF-16 at the host edge.
#include "platform/sys/utf.h"

#include "utf_codec.h"

namespace plat {

// Converts whole strings between UTF-8 and UTF-16, one code point at a time. The to_ functions
// replace malformed input with U+FFFD, whereas decode_utf8 stops at the first bad sequence.
std::string to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = utf16_next(text, i);
    utf8_append(out, cp);
  }
  return out;
}

std::string to_utf8(const WCHAR* text) {
  if (!text) return {};
  return to_utf8(std::u16string_view(text));
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    // i has moved past the bad bytes even on failure, so the loop ends.
    if (!utf8_next(text, i, cp)) cp = kReplacement;
    utf16_append(out, cp);
  }
  return out;
}

bool decode_utf8(std::string_view text, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    // out keeps what was decoded before the bad sequence.
    if (!utf8_next(text, i, cp)) return false;
    utf16_append(out, cp);
  }
  return true;
}

}  // namespace plat
