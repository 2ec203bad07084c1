/*
 * Builds BMP files in memory for true-colour and palette images. Headers computes the sizes and
 * writes both headers; the encoders then append the palette if there is one, the rows, their
 * padding and the trailing bytes. What they append must add up to exactly what the headers
 * announced, so a change to one side needs the same change on the other.
 */
#include "bmp_file.h"

#include "le_bytes.h"

namespace artwork {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dpi

// BMP rows fill whole 4-byte units: 127 pixels of 24 bits are 381 bytes, and (3048 + 31) / 32 * 4
// gives 384, leaving 3 bytes of padding.
std::uint32_t Stride(int width, int bits) { return ((static_cast<std::uint32_t>(width) * bits + 31) / 32) * 4; }

std::vector<std::uint8_t> Headers(int width, int height, int bits, std::uint32_t colours, std::size_t trailing) {
  std::uint32_t imageSize = Stride(width, bits) * static_cast<std::uint32_t>(height) + static_cast<std::uint32_t>(trailing);
  // Pixels start after the palette, at four bytes a colour: 54 without one, 14 + 40 + 948 = 1002
  // with 237 colours.
  std::uint32_t offBits = kFileHeaderSize + kInfoHeaderSize + colours * 4;
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, offBits + imageSize);
  Put32(out, 0);
  Put32(out, offBits);
  Put32(out, kInfoHeaderSize);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));  // positive: bottom-up
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, imageSize);
  Put32(out, kPixelsPerMetre);
  Put32(out, kPixelsPerMetre);
  Put32(out, colours);
  Put32(out, colours);
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const Canvas& canvas, std::size_t trailing) {
  std::vector<std::uint8_t> out = Headers(canvas.width(), canvas.height(), 24, 0, trailing);
  std::uint32_t pad = Stride(canvas.width(), 24) - static_cast<std::uint32_t>(canvas.width()) * 3;
  for (int y = canvas.height() - 1; y >= 0; --y) {
    for (int x = 0; x < canvas.width(); ++x) {
      Rgb c = canvas.at(x, y);
      // BMP stores blue first.
      out.insert(out.end(), {c.b, c.g, c.r});
    }
    out.insert(out.end(), pad, 0);
  }
  out.insert(out.end(), trailing, 0);
  return out;
}

std::vector<std::uint8_t> EncodeBmp8(const IndexedImage& image, std::size_t trailing) {
  auto colours = static_cast<std::uint32_t>(image.palette.size());
  std::vector<std::uint8_t> out = Headers(image.width, image.height, 8, colours, trailing);
  // The fourth byte of a palette entry is reserved and stays zero.
  for (const Rgb& c : image.palette) out.insert(out.end(), {c.b, c.g, c.r, 0});
  std::uint32_t pad = Stride(image.width, 8) - static_cast<std::uint32_t>(image.width);
  for (int y = image.height - 1; y >= 0; --y) {
    // The indices lie top row first and without padding, so a row starts at y * width.
    auto row = image.indices.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
    out.insert(out.end(), row, row + image.width);
    out.insert(out.end(), pad, 0);
  }
  out.insert(out.end(), trailing, 0);
  return out;
}

}  // namespace artwork
