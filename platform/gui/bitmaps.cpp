// Bitmap creation: screen-compatible bitmaps, plain bitmaps and DIB sections.
#include <cstring>

#include "dc.h"
#include "dib_format.h"
#include "platform/core.h"

using namespace plat::gui;

namespace {

// A null surface is taken to mean that memory ran out, so callers can pass the result of a create
// call straight in. `header` is copied and is given only for DIB sections.
HBITMAP insert_bitmap(std::shared_ptr<Surface> surface, bool dib, const BITMAPINFOHEADER* header) {
  if (!surface) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->surface = std::move(surface);
  bitmap->dib = dib;
  if (header) bitmap->dib_header = *header;
  return objects::insert(std::move(bitmap));
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  // A null DC is accepted; only a handle that is not a DC is an error.
  if (dc && !dcs::get(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A zero size gives a 1 by 1 bitmap instead of a failure. This is tested before the negative
  // sizes, so 0 by -5 succeeds too.
  if (width == 0 || height == 0) return insert_bitmap(Surface::create(1, 1), false, nullptr);
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return insert_bitmap(Surface::create(width, height), false, nullptr);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32) || width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PixelFormat format;
  format.bits = static_cast<int>(bitsPerPixel);
  // In a monochrome bitmap a 0 bit is black and a 1 bit is white.
  if (bitsPerPixel == 1) format.palette = {0x000000, 0xFFFFFF};
  // Top-down, so the caller's first row is the top one and rows are copied in order.
  auto surface = Surface::create_dib(width, height, true, format);
  if (surface && bits) {
    // Rows of a plain bitmap are padded to 16 bits.
    size_t source_stride = ((static_cast<size_t>(width) * bitsPerPixel + 15) / 16) * 2;
    // Source and surface each step by their own stride, so differing row padding does not skew the
    // image. At 1 bit per pixel a width of 20 gives (20 + 15) / 16 = 2 words, or 4 source bytes
    // per row.
    for (int y = 0; y < height; ++y) {
      std::memcpy(surface->bits() + y * surface->stride(),
                  static_cast<const uint8_t*>(bits) + y * source_stride, source_stride);
    }
  }
  return insert_bitmap(std::move(surface), false, nullptr);
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
  // Cleared first, so the caller holds a null pointer after any failure.
  if (bits) *bits = nullptr;
  DibLayout layout;
  // The caller gives no length for `info`, so SIZE_MAX stands for no limit and the header must be
  // complete. Palette-index colours and file mapping sections are refused.
  if (usage != DIB_RGB_COLORS || section || !parse_dib(info, SIZE_MAX, &layout)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dc && !dcs::get(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto surface = Surface::create_dib(layout.width, layout.height,
                                     layout.top_down, layout.format);
  if (!surface) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Taken before the surface is moved into the bitmap. The pointer leads into the surface's own
  // storage, so what the program writes there is what the bitmap shows, and it is valid only while
  // that surface lives.
  if (bits) *bits = surface->bits();
  return insert_bitmap(std::move(surface), true, &info->bmiHeader);
}
