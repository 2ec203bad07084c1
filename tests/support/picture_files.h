// What a tool's picture file holds: a PNG decoded to its pixels, an SVG parsed as XML with
// the texts it shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct DecodedPng {
  bool ok = false;  // the whole file decoded
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
  // The pixel at (x, y) is within `tolerance` of (r, g, b) in every channel.
  bool near(int x, int y, int r, int g, int b, int tolerance = 24) const;
};
DecodedPng DecodePng(const std::filesystem::path& file);

struct ParsedSvg {
  bool well_formed = false;
  std::string error;             // the parser's message when it is not
  std::string root;              // the root element's name
  std::vector<std::string> texts;  // the character data of each <text> element, in order
  size_t elements = 0;             // all of them
  // Some text equals `s`, or contains it with `part`.
  bool has_text(const std::string& s, bool part = false) const;
};
ParsedSvg ParseSvg(const std::filesystem::path& file);

}  // namespace testing_support
