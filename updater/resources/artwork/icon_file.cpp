/*
 * Builds an icon file in memory: directory, one entry, bitmap header, colour rows from the bottom
 * up, then the mask. The canvas width serves as the height too, so the canvas must be square. The
 * alpha list needs one byte for each of its pixels.
 */
#include "icon_file.h"

#include "le_bytes.h"

namespace artwork {

namespace {

constexpr std::uint32_t kDirSize = 6;
constexpr std::uint32_t kEntrySize = 16;
constexpr std::uint32_t kInfoHeaderSize = 40;

}  // namespace

std::vector<std::uint8_t> EncodeIcon(const Canvas& canvas, const std::vector<std::uint8_t>& alpha) {
  auto size = static_cast<std::uint32_t>(canvas.width());
  std::uint32_t maskStride = ((size + 31) / 32) * 4;
  // For 32 pixels: 40 + 4096 + 4 * 32 = 4264 bytes.
  std::uint32_t imageBytes = kInfoHeaderSize + size * size * 4 + maskStride * size;
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, 1);  // one image
  // One byte holds the size; 256 would become 0, which the format reads as 256.
  out.push_back(static_cast<std::uint8_t>(size));
  out.push_back(static_cast<std::uint8_t>(size));
  out.push_back(0);  // no palette
  out.push_back(0);
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits
  Put32(out, imageBytes);
  Put32(out, kDirSize + kEntrySize);

  Put32(out, kInfoHeaderSize);
  Put32(out, size);
  Put32(out, size * 2);  // colour rows and mask rows
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);
  Put32(out, size * size * 4 + maskStride * size);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = canvas.height() - 1; y >= 0; --y)
    for (int x = 0; x < canvas.width(); ++x) {
      Rgb c = canvas.at(x, y);
      // Alpha and canvas both count rows from the top, so the same y fits both while rows are
      // written bottom-up.
      out.insert(out.end(), {c.b, c.g, c.r, alpha[static_cast<std::size_t>(y) * size + x]});
    }
  out.insert(out.end(), maskStride * size, 0);
  return out;
}

}  // namespace artwork
