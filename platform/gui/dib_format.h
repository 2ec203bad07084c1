// The layout a BITMAPINFO describes, checked before any pixel is touched.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/gdi.h"
#include "surface.h"

namespace plat::gui {

struct DibLayout {
  int width = 0;
  int height = 0;  // rows, always positive
  bool top_down = false;
  PixelFormat format;
  size_t stride = 0;
  size_t image_bytes = 0;  // stride * height
  size_t header_bytes = 0;  // header + colour table or masks
};

// Reads the header and the colour table or masks that follow it. `available` is how many
// bytes `info` may be read from (SIZE_MAX when the caller vouches for the layout).
// False for anything a DIB section cannot be made of.
bool parse_dib(const BITMAPINFO* info, size_t available, DibLayout* layout);

// A packed DIB (header, colour table, pixels) of `size` bytes as a 32-bit surface; null when
// it is not a valid one.
std::shared_ptr<Surface> decode_packed_dib(const uint8_t* data, size_t size);

}  // namespace plat::gui
