// Conversions at the host edge: device UTF-16 text to and from host UTF-8 strings.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace plat {

// Invalid input is replaced with U+FFFD; these never fail.
std::string to_utf8(std::u16string_view text);
std::string to_utf8(const WCHAR* text);
std::u16string to_utf16(std::string_view text);

// Strict decoding: false on an invalid sequence (overlong forms, surrogates, values above
// U+10FFFF, truncated sequences).
bool decode_utf8(std::string_view text, std::u16string& out);

}  // namespace plat
