/*
 * Decodes a BMP held in memory into header fields and RGB pixels. ReadBmp checks the format and
 * the extent of the rows first, then loads the palette, because 8-bit pixels are resolved through
 * it. On failure it returns false with a reason and leaves the image partly filled. Brightness
 * averages are taken from the decoded pixels.
 */
#include "bmp_image.h"

#include <tuple>

namespace resources_test {

namespace {

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

}  // namespace

double BmpImage::meanLuma(int x0, int y0, int x1, int y1) const {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += at(x, y).luma();
  // The rectangle excludes x1 and y1 and must hold at least one pixel, or this divides by zero.
  return sum / ((x1 - x0) * (y1 - y0));
}

bool ReadBmp(const std::vector<std::uint8_t>& b, BmpImage* img, std::string* error) {
  // 54 bytes are the 14-byte file header and a 40-byte info header, which covers the fixed fields
  // read below.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    *error = "no BMP signature";
    return false;
  }
  img->fileSize = Le(b, 2, 4);
  img->pixelOffset = Le(b, 10, 4);
  img->infoSize = Le(b, 14, 4);
  img->width = static_cast<std::int32_t>(Le(b, 18, 4));
  img->height = static_cast<std::int32_t>(Le(b, 22, 4));
  img->bits = static_cast<std::uint16_t>(Le(b, 28, 2));
  img->compression = Le(b, 30, 4);
  img->colourCount = Le(b, 46, 4);
  if (img->compression != 0 || img->height <= 0 || (img->bits != 8 && img->bits != 24)) {
    *error = "not an uncompressed bottom-up 8/24-bit BMP";
    return false;
  }
  // Rows are padded to four bytes: 127 pixels of 24 bits are 3048 bits, which gives 96 words or
  // 384 bytes.
  std::size_t stride = ((static_cast<std::size_t>(img->width) * img->bits + 31) / 32) * 4;
  if (img->pixelOffset + stride * img->height > b.size()) {
    *error = "pixel rows beyond the end of the file";
    return false;
  }
  for (std::uint32_t i = 0; i < img->colourCount; ++i) {
    std::size_t at = 14 + img->infoSize + 4 * i;
    img->palette.push_back({b[at + 2], b[at + 1], b[at]});
  }
  img->pixels.clear();
  for (int y = 0; y < img->height; ++y) {
    // The file stores the bottom row first, so y = 0 reads the last stored row.
    std::size_t row = img->pixelOffset + stride * (img->height - 1 - y);
    for (int x = 0; x < img->width; ++x) {
      if (img->bits == 24) {
        std::size_t at = row + 3 * x;
        img->pixels.push_back({b[at + 2], b[at + 1], b[at]});
      } else {
        std::uint8_t index = b[row + x];
        if (index >= img->palette.size()) {
          *error = "palette index out of range";
          return false;
        }
        img->indicesUsed.insert(index);
        img->pixels.push_back(img->palette[index]);
      }
    }
  }
  return true;
}

}  // namespace resources_test
