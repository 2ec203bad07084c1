// Uncompressed bottom-up BMP files with a 40-byte info header, 24-bit or 8-bit with a palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "palette.h"

namespace artwork {

// trailing: zero bytes after the pixel rows, counted in the image size as some editors write them.
std::vector<std::uint8_t> EncodeBmp24(const Canvas& canvas, std::size_t trailing);
std::vector<std::uint8_t> EncodeBmp8(const IndexedImage& image, std::size_t trailing);

}  // namespace artwork
