// Pixel memory that GDI draws into: the screen, compatible bitmaps and DIB sections.
// Pixels are exchanged as 0x00RRGGBB whatever the memory layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace plat::gui {

using Pixel = uint32_t;

inline Pixel pixel_from_colorref(COLORREF c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF colorref_from_pixel(Pixel p) {
  return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

// Limits that keep a hostile image header from exhausting memory.
constexpr int kMaxSurfaceSide = 16384;
constexpr size_t kMaxSurfaceBytes = size_t{64} << 20;

struct PixelFormat {
  int bits = 32;                                            // 1, 2, 4, 8, 16, 24 or 32
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};  // red, green, blue (16, 32 bits)
  std::vector<Pixel> palette;                               // 1 to 8 bits
};

class Surface {
 public:
  // A 32-bit surface, top row first, all black; null when too large.
  static std::shared_ptr<Surface> create(int width, int height);
  // A surface in the DIB layout (rows padded to 32 bits, bottom-up unless top_down).
  static std::shared_ptr<Surface> create_dib(int width, int height, bool top_down,
                                             const PixelFormat& format);
  static size_t dib_stride(int width, int bits) {
    return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  int bits_per_pixel() const { return format_.bits; }
  const PixelFormat& format() const { return format_; }
  size_t stride() const { return stride_; }
  uint8_t* bits() { return bits_.data(); }
  size_t size_bytes() const { return bits_.size(); }
  RECT bounds() const { return RECT{0, 0, width_, height_}; }

  // Guards the pixels; every GDI operation holds it while it reads or writes them.
  std::mutex& mutex() const { return mutex_; }

  // Pixel access without bounds checks (callers clip) and without locking.
  Pixel get(int x, int y) const;
  void set(int x, int y, Pixel p);
  // A row of plain 32-bit pixels, or null when the layout is another one.
  Pixel* row32(int y) { return plain32_ ? reinterpret_cast<Pixel*>(row(y)) : nullptr; }
  const Pixel* row32(int y) const {
    return plain32_ ? reinterpret_cast<const Pixel*>(row(y)) : nullptr;
  }

  // Called after a drawing operation changed `area` (the screen tracks what to present).
  void set_change_listener(std::function<void(const RECT&)> listener) { listener_ = std::move(listener); }
  void changed(const RECT& area) const {
    if (listener_) listener_(area);
  }

  Surface(int width, int height, bool top_down, const PixelFormat& format, size_t stride);

 private:
  struct Channel {
    int shift = 0;
    int width = 0;
  };
  uint8_t* row(int y) {
    return bits_.data() + static_cast<size_t>(top_down_ ? y : height_ - 1 - y) * stride_;
  }
  const uint8_t* row(int y) const {
    return bits_.data() + static_cast<size_t>(top_down_ ? y : height_ - 1 - y) * stride_;
  }
  int nearest_palette_index(Pixel p) const;

  int width_;
  int height_;
  bool top_down_;
  PixelFormat format_;
  size_t stride_;
  bool plain32_ = false;
  Channel channels_[3];
  std::vector<uint8_t> bits_;
  mutable std::mutex mutex_;
  std::function<void(const RECT&)> listener_;
};

// Locks one surface, or two in a fixed order (source and destination may be the same).
class SurfaceLock {
 public:
  explicit SurfaceLock(const Surface& a) : first_(a.mutex()) {}
  SurfaceLock(const Surface& a, const Surface& b);

 private:
  std::unique_lock<std::mutex> first_;
  std::unique_lock<std::mutex> second_;
};

}  // namespace plat::gui
