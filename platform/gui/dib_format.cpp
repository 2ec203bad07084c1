// BITMAPINFO checking: bit counts, compression, colour tables and bit-field masks.
#include "dib_format.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace plat::gui {
namespace {

constexpr DWORD kMaxPaletteEntries = 256;

bool supported_bits(int bits) {
  static const int kBits[] = {1, 2, 4, 8, 16, 24, 32};
  for (int b : kBits) {
    if (b == bits) return true;
  }
  return false;
}

// The masks for BI_RGB images, which carry none of their own, in the order red, green, blue.
// Depths of 24 and 32 bits share the second set.
void default_masks(int bits, uint32_t masks[3]) {
  if (bits == 16) {  // 5-5-5
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
}

}  // namespace

// Fills a local layout and hands it over at the end, so a refused header leaves *layout unchanged.
// The order of the checks matters: sizes are validated before the subtraction, shift and
// allocation that use them.
bool parse_dib(const BITMAPINFO* info, size_t available, DibLayout* layout) {
  if (!info || available < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  // A packed DIB may start at any address, so the header is copied out before its fields are read.
  std::memcpy(&h, &info->bmiHeader, sizeof h);
  // This also keeps available - h.biSize below from wrapping around.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > available) return false;
  // INT32_MIN has no positive counterpart, so negating it for a top-down image would overflow.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  if (!supported_bits(h.biBitCount)) return false;
  int bits = h.biBitCount;
  DibLayout out;
  out.width = h.biWidth;
  out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  out.top_down = h.biHeight < 0;
  if (out.width > kMaxSurfaceSide || out.height > kMaxSurfaceSide) return false;
  out.format.bits = bits;
  out.stride = Surface::dib_stride(out.width, bits);
  out.image_bytes = out.stride * static_cast<size_t>(out.height);
  if (out.image_bytes > kMaxSurfaceBytes) return false;

  const auto* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
  size_t table_room = available - h.biSize;
  out.header_bytes = h.biSize;
  if (bits <= 8) {
    if (h.biCompression != BI_RGB) return false;
    DWORD entries = DWORD{1} << bits;
    // A count of 0, or one not below the full size, means a full table. At 4 bits that is 16
    // entries and 64 bytes; with biClrUsed = 5 it is 5 entries and 20 bytes.
    if (h.biClrUsed != 0 && h.biClrUsed < entries) entries = h.biClrUsed;
    if (entries > kMaxPaletteEntries || entries * sizeof(RGBQUAD) > table_room) return false;
    out.format.palette.resize(entries);
    for (DWORD i = 0; i < entries; ++i) {
      RGBQUAD q;
      std::memcpy(&q, table + i * sizeof q, sizeof q);
      out.format.palette[i] = (Pixel{q.rgbRed} << 16) | (Pixel{q.rgbGreen} << 8) | q.rgbBlue;
    }
    out.header_bytes += entries * sizeof(RGBQUAD);
  } else if (h.biCompression == BI_BITFIELDS) {
    if (bits == 24) return false;
    // The masks sit in the header itself when it is a larger one, else right after it.
    const uint8_t* masks = h.biSize >= sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD)
                               ? reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER)
                               : table;
    // A 40-byte header has its masks at offset 40, right after it, and header_bytes becomes 52. A
    // header of 52 bytes or more already counts them in biSize, so nothing is added.
    if (masks == table) {
      if (3 * sizeof(DWORD) > table_room) return false;
      out.header_bytes += 3 * sizeof(DWORD);
    }
    std::memcpy(out.format.masks, masks, 3 * sizeof(DWORD));
    for (uint32_t m : out.format.masks) {
      // A zero mask would leave a channel without bits, and a 16-bit pixel has no bits above
      // 0xFFFF.
      if (m == 0 || (bits == 16 && m > 0xFFFF)) return false;
    }
  } else if (h.biCompression == BI_RGB) {
    default_masks(bits, out.format.masks);
  } else {
    return false;
  }
  *layout = std::move(out);
  return true;
}

}  // namespace plat::gui
