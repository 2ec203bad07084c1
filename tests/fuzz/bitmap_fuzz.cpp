// Fuzz target: a BMP file image of any content through CCeBitmap::Load, Draw and
// DrawTransparent. Nothing may be read outside the image or written outside the targets.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "platform/sys/debug_log.h"

namespace {

struct Target {
  Target() {
    plat::debug_log::set_quiet(true);
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 64, 64);
    SelectObject(dc, bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
};

// Load makes an image of the size its header gives, also from a file that holds only a few
// of its bytes (the rest stays black). The updater loads only the bitmaps of its own
// resources, none larger than the screen; a header claiming millions of pixels only costs
// time in the platform's pixel copy, so such images are left out.
constexpr int64_t kMaxPixels = 1 << 20;
constexpr size_t kWidthOffset = 18;   // biWidth after the 14-byte file header
constexpr size_t kHeightOffset = 22;  // biHeight

int64_t Field(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  if (size >= kHeightOffset + 4) {
    int64_t width = Field(data + kWidthOffset), height = Field(data + kHeightOffset);
    if (width * (height < 0 ? -height : height) > kMaxPixels) return 0;
  }
  // A copy of exactly `size` bytes, so that a read past the end is caught.
  std::vector<BYTE> image(data, data + size);
  CCeBitmap bitmap;
  if (bitmap.Load(image.data(), static_cast<DWORD>(image.size()))) {
    bitmap.Draw(target.dc, RECT{-3, -3, 61, 61});
    bitmap.DrawTransparent(target.dc, RECT{5, 5, 40, 30});
  }
  return 0;
}
