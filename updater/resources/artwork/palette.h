// Reduces an RGB canvas to an 8-bit image with exactly the wanted number of colours, each of
// them used by at least one pixel (median cut over the canvas's colours, no dithering).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace artwork {

struct IndexedImage {
  int width = 0, height = 0;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;  // top row first
};

// Fails when the canvas has fewer distinct colours than wanted.
bool Quantise(const Canvas& canvas, std::size_t colours, IndexedImage* out, std::string* error);
// An image whose colours are exactly the given palette (every pixel must be one of them).
bool Index(const Canvas& canvas, const std::vector<Rgb>& palette, IndexedImage* out, std::string* error);
Canvas Expand(const IndexedImage& image);

}  // namespace artwork
