// Pixel layouts: plain 32-bit, DIB rows with palettes, 16/32-bit bit fields and 24-bit.
#include "surface.h"

#include <bit>
#include <climits>
#include <cstring>
#include <new>

namespace plat::gui {
namespace {

// Stores pixels in several memory layouts and converts each to and from 0x00RRGGBB. The
// constructor works out a shift and width for each colour mask, which get and set use to pick out
// and rescale channels; paletted layouts go through an index instead. The create functions check
// sizes before allocating and return null on failure. Pixel access takes no lock itself, so
// callers hold a SurfaceLock around it.
int channel_to8(uint32_t value, int width) {
  if (width <= 0) return 0;
  if (width >= 8) return static_cast<int>(value >> (width - 8));
  uint32_t max = (1u << width) - 1;
  return static_cast<int>((value * 255 + max / 2) / max);
}

// Scales with rounding: for 5 bits, 255 gives 31 and 128 gives 16, which channel_to8 turns back
// into 132. Wider channels are shifted, so 255 in 10 bits becomes 1020.
uint32_t channel_from8(int value, int width) {
  if (width <= 0) return 0;
  if (width >= 8) return static_cast<uint32_t>(value) << (width - 8);
  uint32_t max = (1u << width) - 1;
  return (static_cast<uint32_t>(value) * max + 127) / 255;
}

// Both sides are limited before the byte count is computed, so the product stays small enough to
// compare. At 4 bytes a pixel, 4096 by 4096 just fits the byte limit.
bool valid_size(int width, int height, size_t stride) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return false;
  return stride * static_cast<size_t>(height) <= kMaxSurfaceBytes;
}

}  // namespace

Surface::Surface(int width, int height, bool top_down, const PixelFormat& format, size_t stride)
    : width_(width), height_(height), top_down_(top_down), format_(format), stride_(stride) {
  bits_.assign(stride_ * static_cast<size_t>(height_), 0);
  const PixelFormat standard;
  // Only this exact layout lets row32 hand out direct pixel pointers; with other masks it returns
  // null.
  plain32_ = format_.bits == 32 && std::memcmp(format_.masks, standard.masks, sizeof standard.masks) == 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t mask = format_.masks[c];
    // For the mask 0xF800 the shift is 11 and the width 5. A zero mask is tested first and gives
    // width 0, which makes the channel read as 0.
    channels_[c].shift = mask ? std::countr_zero(mask) : 0;
    channels_[c].width = mask ? std::popcount(mask) : 0;
  }
}

std::shared_ptr<Surface> Surface::create(int width, int height) {
  // A negative width must not be cast to size_t, where it would become huge; it gives stride 0 and
  // valid_size then refuses it.
  size_t stride = static_cast<size_t>(width > 0 ? width : 0) * 4;
  if (!valid_size(width, height, stride)) return nullptr;
  try {
    return std::make_shared<Surface>(width, height, true, PixelFormat{}, stride);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::shared_ptr<Surface> Surface::create_dib(int width, int height, bool top_down,
                                             const PixelFormat& format) {
  // Checked before dib_stride, which casts the width to an unsigned type.
  if (width <= 0) return nullptr;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits need 30 bytes and take 32.
  size_t stride = dib_stride(width, format.bits);
  if (!valid_size(width, height, stride)) return nullptr;
  try {
    return std::make_shared<Surface>(width, height, top_down, format, stride);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Pixel Surface::get(int x, int y) const {
  const uint8_t* r = row(y);
  switch (format_.bits) {
    case 32: {
      uint32_t v;
      // Copying the bytes avoids reading a uint32_t through a pointer to byte storage.
      std::memcpy(&v, r + static_cast<size_t>(x) * 4, 4);
      if (plain32_) return v & 0x00FFFFFFu;
      return (channel_to8((v & format_.masks[0]) >> channels_[0].shift, channels_[0].width) << 16) |
             (channel_to8((v & format_.masks[1]) >> channels_[1].shift, channels_[1].width) << 8) |
             channel_to8((v & format_.masks[2]) >> channels_[2].shift, channels_[2].width);
    }
    case 24: {
      const uint8_t* p = r + static_cast<size_t>(x) * 3;
      // The bytes lie in the order blue, green, red.
      return (Pixel{p[2]} << 16) | (Pixel{p[1]} << 8) | p[0];
    }
    case 16: {
      // The low byte comes first in memory, whatever the byte order of the machine.
      uint32_t v = r[x * 2] | (uint32_t{r[x * 2 + 1]} << 8);
      return (channel_to8((v & format_.masks[0]) >> channels_[0].shift, channels_[0].width) << 16) |
             (channel_to8((v & format_.masks[1]) >> channels_[1].shift, channels_[1].width) << 8) |
             channel_to8((v & format_.masks[2]) >> channels_[2].shift, channels_[2].width);
    }
    default: {
      int bits = format_.bits;
      size_t bit = static_cast<size_t>(x) * bits;
      // The leftmost pixel sits in the highest bits. With 4 bits, x = 2 starts at bit 8 and gets
      // shift 4, the high half of byte 1; x = 3 gets shift 0, the low half.
      int shift = 8 - bits - static_cast<int>(bit % 8);
      size_t index = (r[bit / 8] >> shift) & ((1u << bits) - 1);
      // A palette may be shorter than the index range, so an index past its end reads as black.
      return index < format_.palette.size() ? format_.palette[index] : 0;
    }
  }
}

void Surface::set(int x, int y, Pixel p) {
  uint8_t* r = row(y);
  int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
  switch (format_.bits) {
    case 32: {
      uint32_t v = plain32_ ? (p & 0x00FFFFFFu)
                            : ((channel_from8(red, channels_[0].width) << channels_[0].shift) & format_.masks[0]) |
                                  ((channel_from8(green, channels_[1].width) << channels_[1].shift) & format_.masks[1]) |
                                  ((channel_from8(blue, channels_[2].width) << channels_[2].shift) & format_.masks[2]);
      std::memcpy(r + static_cast<size_t>(x) * 4, &v, 4);
      return;
    }
    case 24: {
      uint8_t* q = r + static_cast<size_t>(x) * 3;
      q[0] = static_cast<uint8_t>(blue);
      q[1] = static_cast<uint8_t>(green);
      q[2] = static_cast<uint8_t>(red);
      return;
    }
    case 16: {
      uint32_t v = ((channel_from8(red, channels_[0].width) << channels_[0].shift) & format_.masks[0]) |
                   ((channel_from8(green, channels_[1].width) << channels_[1].shift) & format_.masks[1]) |
                   ((channel_from8(blue, channels_[2].width) << channels_[2].shift) & format_.masks[2]);
      r[x * 2] = static_cast<uint8_t>(v);
      r[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
      return;
    }
    default: {
      int bits = format_.bits;
      size_t bit = static_cast<size_t>(x) * bits;
      int shift = 8 - bits - static_cast<int>(bit % 8);
      uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
      uint8_t index = static_cast<uint8_t>(nearest_palette_index(p) << shift);
      // Several pixels share this byte, so only the bits under the mask are replaced and the
      // neighbours keep theirs. That makes it a read and a write, which need the lock even for
      // different pixels.
      r[bit / 8] = static_cast<uint8_t>((r[bit / 8] & ~mask) | (index & mask));
      return;
    }
  }
}

// Picks the entry with the smallest squared distance over red, green and blue. On a tie the lower
// index wins, and an empty palette gives 0.
int Surface::nearest_palette_index(Pixel p) const {
  int best = 0;
  long best_distance = LONG_MAX;
  for (size_t i = 0; i < format_.palette.size(); ++i) {
    Pixel q = format_.palette[i];
    long dr = static_cast<long>((p >> 16) & 0xFF) - static_cast<long>((q >> 16) & 0xFF);
    long dg = static_cast<long>((p >> 8) & 0xFF) - static_cast<long>((q >> 8) & 0xFF);
    long db = static_cast<long>(p & 0xFF) - static_cast<long>(q & 0xFF);
    long distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(i);
      // An exact match cannot be beaten, so the search stops.
      if (distance == 0) break;
    }
  }
  return best;
}

SurfaceLock::SurfaceLock(const Surface& a, const Surface& b) {
  // Drawing from a surface onto itself must lock its mutex once, because locking a std::mutex
  // twice in one thread is undefined and can hang.
  if (&a == &b) {
    first_ = std::unique_lock(a.mutex());
    return;
  }
  first_ = std::unique_lock(a.mutex(), std::defer_lock);
  second_ = std::unique_lock(b.mutex(), std::defer_lock);
  // Takes both without deadlock, even when another thread names the same two surfaces in the
  // opposite order.
  std::lock(first_, second_);
}

}  // namespace plat::gui
