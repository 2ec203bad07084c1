// A 5x7 pixel font for the map's labels: capital letters, digits and a few signs (small
// letters are drawn as capitals; other characters as blanks).
#pragma once

#include <array>
#include <cstdint>

namespace nandimg {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Row r of the glyph, bit 4 the leftmost pixel.
const std::array<uint8_t, kGlyphHeight>& glyph(char c);

}  // namespace nandimg
