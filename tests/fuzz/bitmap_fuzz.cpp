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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  // A copy of exactly `size` bytes, so that a read past the end is caught.
  std::vector<BYTE> image(data, data + size);
  CCeBitmap bitmap;
  if (bitmap.Load(image.data(), static_cast<DWORD>(image.size()))) {
    bitmap.Draw(target.dc, RECT{-3, -3, 61, 61});
    bitmap.DrawTransparent(target.dc, RECT{5, 5, 40, 30});
  }
  return 0;
}
