// BMP file images for the widget tests, built byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gdi.h"

namespace bmp {

struct Image {
  int width = 1;
  int height = 1;  // negative: top-down rows
  int bits = 24;
  DWORD compression = BI_RGB;
  DWORD colours_used = 0;
  std::vector<uint32_t> table;  // palette entries (0x00RRGGBB) or the three masks
  // Writes the pixel bytes; rows as stored in the file, `stride` bytes each.
  std::function<void(uint8_t* pixels, size_t stride, int rows)> paint;
};

inline size_t stride_of(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

inline std::vector<uint8_t> build(const Image& image) {
  int rows = image.height < 0 ? -image.height : image.height;
  size_t stride = stride_of(image.width, image.bits);
  size_t table_bytes = image.table.size() * 4;
  size_t offset = 14 + 40 + table_bytes;
  std::vector<uint8_t> file(offset + stride * rows, 0);
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(file.size()), 0, 0, static_cast<DWORD>(offset)};
  BITMAPINFOHEADER ih{40, image.width, image.height, 1, static_cast<WORD>(image.bits), image.compression,
                      static_cast<DWORD>(stride * rows), 2835, 2835, image.colours_used, 0};
  std::memcpy(file.data(), &fh, sizeof fh);
  std::memcpy(file.data() + 14, &ih, sizeof ih);
  if (table_bytes) std::memcpy(file.data() + 54, image.table.data(), table_bytes);
  if (image.paint) image.paint(file.data() + offset, stride, rows);
  return file;
}

// A 24-bit image from a colour function (x, y with y = 0 the top row on screen).
inline std::vector<uint8_t> rgb24(int width, int height, std::function<uint32_t(int x, int y)> colour) {
  Image image;
  image.width = width;
  image.height = height;
  image.paint = [=](uint8_t* pixels, size_t stride, int rows) {
    for (int r = 0; r < rows; ++r) {
      int y = height > 0 ? rows - 1 - r : r;
      for (int x = 0; x < width; ++x) {
        uint32_t c = colour(x, y);
        uint8_t* p = pixels + r * stride + x * 3;
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16);
      }
    }
  };
  return build(image);
}

inline std::vector<uint8_t> solid(int width, int height, uint32_t colour) {
  return rgb24(width, height, [colour](int, int) { return colour; });
}

}  // namespace bmp
