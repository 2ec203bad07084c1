// A BMP file read back for checks: its header fields and its pixels as RGB, top row first.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace resources_test {

struct Pixel {
  std::uint8_t r, g, b;
  bool operator==(const Pixel&) const = default;
  bool operator<(const Pixel& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
  double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

struct BmpImage {
  std::uint32_t fileSize = 0, pixelOffset = 0, infoSize = 0, colourCount = 0, compression = 0;
  std::int32_t width = 0, height = 0;  // height > 0: bottom-up
  std::uint16_t bits = 0;
  std::vector<Pixel> palette;
  std::vector<Pixel> pixels;
  std::set<std::uint8_t> indicesUsed;  // 8-bit images

  Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::set<Pixel> colours() const { return {pixels.begin(), pixels.end()}; }
  double meanLuma(int x0, int y0, int x1, int y1) const;
};

// Fails (with a reason) for anything but an uncompressed 8- or 24-bit bottom-up BMP.
bool ReadBmp(const std::vector<std::uint8_t>& bytes, BmpImage* image, std::string* error);

}  // namespace resources_test
