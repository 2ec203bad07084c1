// Icons: an .ico file from the resources (BMP or PNG images), drawn with its transparency.
#include <png.h>

#include <cstring>
#include <map>
#include <mutex>

#include "dib_format.h"
#include "platform/core.h"
#include "platform/resource.h"
#include "platform/sys/resources.h"
#include "raster.h"
#include "platform/sys/process_wide.h"

namespace plat::gui {
namespace {

// Loads icons from resources and draws them scaled and blended onto a DC. LoadIconW finds the
// resource, decode_ico picks one image and passes it to the PNG or DIB decoder, and both produce
// the same top-down ARGB pixels. The result is cached per resource entry, so repeated loads give
// the same handle. The table mutex guards only the maps; an Icon is not changed once it is in the
// table, so DrawIconEx reads its pixels without that lock.
constexpr int kPreferredIconSize = 32;
// Also the side meant by a zero width byte in a directory entry, since one byte cannot hold 256.
constexpr int kMaxIconSide = 256;
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};

#pragma pack(push, 1)
// Packed so that the sizes match the bytes in the resource: 6 for the directory and 16 per entry,
// which puts entry i at offset 6 + 16 * i.
struct IconDirectory {
  WORD reserved;
  WORD type;
  WORD count;
};
struct IconDirectoryEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bits;
  DWORD bytes;
  DWORD offset;
};
#pragma pack(pop)

struct Icon {
  int width = 0;
  int height = 0;
  // Colour is not premultiplied by alpha; DrawIconEx does that multiplication when it blends.
  std::vector<uint32_t> argb;  // 0xAARRGGBB
};

struct IconTable {
  std::mutex mutex;
  std::map<HICON, std::shared_ptr<Icon>> icons;
  // Keyed by the entry's address, so entries must stay where they are for as long as the table is
  // used.
  std::map<const resources::Entry*, HICON> loaded;
  uintptr_t next = 0x00C00000;
};

IconTable& icons() {
  return process_wide<IconTable>();
}

bool decode_png(const uint8_t* data, size_t size, Icon* icon) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  // The size is checked before the pixel buffer is allocated. Leaving at this point needs
  // png_image_free, because the read has begun and png_image_finish_read, which otherwise cleans
  // up, is not reached.
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide || image.height > kMaxIconSide) {
    png_image_free(&image);
    return false;
  }
  // The bytes B, G, R, A read as a little-endian 32-bit value give 0xAARRGGBB, the layout argb
  // uses.
  image.format = PNG_FORMAT_BGRA;
  icon->width = static_cast<int>(image.width);
  icon->height = static_cast<int>(image.height);
  icon->argb.assign(static_cast<size_t>(icon->width) * icon->height, 0);
  return png_image_finish_read(&image, nullptr, icon->argb.data(), 0, nullptr) != 0;
}

// An icon image: a DIB twice as high as the icon, the colour image then a 1-bit AND mask.
bool decode_dib_icon(const uint8_t* data, size_t size, Icon* icon) {
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  // The header has to be altered before parsing, and the resource data is const, so the work is
  // done on a copy.
  std::vector<uint8_t> copy(data, data + size);
  BITMAPINFOHEADER header;
  std::memcpy(&header, copy.data(), sizeof header);
  // The stored height counts colour rows and mask rows together: 64 means a 32-pixel icon. An odd
  // value cannot be halved evenly, and zero or negative heights are refused.
  if (header.biHeight <= 0 || header.biHeight % 2) return false;
  header.biHeight /= 2;
  std::memcpy(copy.data(), &header, sizeof header);
  DibLayout layout;
  if (!parse_dib(reinterpret_cast<const BITMAPINFO*>(copy.data()), copy.size(), &layout)) return false;
  if (layout.width > kMaxIconSide || layout.height > kMaxIconSide) return false;
  size_t mask_stride = Surface::dib_stride(layout.width, 1);
  // parse_dib was given only the colour image's height, so the mask is added here. This check must
  // come before the copy and the mask reads below.
  size_t needed = layout.header_bytes + layout.image_bytes + mask_stride * layout.height;
  if (needed > copy.size()) return false;
  auto colours = Surface::create_dib(layout.width, layout.height, false, layout.format);
  if (!colours) return false;
  std::memcpy(colours->bits(), copy.data() + layout.header_bytes, layout.image_bytes);
  const uint8_t* mask = copy.data() + layout.header_bytes + layout.image_bytes;
  icon->width = layout.width;
  icon->height = layout.height;
  icon->argb.assign(static_cast<size_t>(layout.width) * layout.height, 0);
  bool has_alpha = false;
  if (layout.format.bits == 32) {
    // A 32-bit image whose alpha bytes are all zero would come out fully invisible, so it is
    // treated as having no alpha and the mask decides instead.
    for (size_t i = 0; i < layout.image_bytes && !has_alpha; i += 4) has_alpha = copy[layout.header_bytes + i + 3] != 0;
  }
  for (int y = 0; y < layout.height; ++y) {
    // Rows are stored bottom up: for a 32-pixel icon, y = 0 reads stored row 31.
    const uint8_t* mask_row = mask + static_cast<size_t>(layout.height - 1 - y) * mask_stride;
    const uint8_t* bits_row = colours->bits() + static_cast<size_t>(layout.height - 1 - y) * layout.stride;
    for (int x = 0; x < layout.width; ++x) {
      uint32_t alpha;
      if (has_alpha) {
        alpha = bits_row[x * 4 + 3];
      } else {
        // The leftmost pixel is the highest bit of its byte, and a set bit means transparent. For
        // x = 10 this is byte 1, shifted right by 5.
        alpha = (mask_row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
      icon->argb[static_cast<size_t>(y) * layout.width + x] = (alpha << 24) | colours->get(x, y);
    }
  }
  return true;
}

bool decode_ico(const uint8_t* data, size_t size, Icon* icon) {
  IconDirectory dir;
  if (size < sizeof dir) return false;
  std::memcpy(&dir, data, sizeof dir);
  if (dir.reserved != 0 || dir.type != 1 || dir.count == 0) return false;
  if (size < sizeof dir + size_t{dir.count} * sizeof(IconDirectoryEntry)) return false;
  // The 32-pixel image, else the largest.
  int best = -1, best_side = 0;
  for (int i = 0; i < dir.count; ++i) {
    IconDirectoryEntry e;
    std::memcpy(&e, data + sizeof dir + i * sizeof e, sizeof e);
    int side = e.width ? e.width : kMaxIconSide;
    // Sides 16, 48, 32, 48 select 16, then 48, then 32, and the last 48 is passed over. Among
    // several 32-pixel images the last one wins; among equal images of another size, the first.
    if (best < 0 || side == kPreferredIconSize || (best_side != kPreferredIconSize && side > best_side)) {
      best = i;
      best_side = side;
    }
  }
  IconDirectoryEntry e;
  std::memcpy(&e, data + sizeof dir + best * sizeof e, sizeof e);
  // Comparing with size - e.offset, after checking the offset itself, avoids the overflow that
  // adding offset and length could cause.
  if (e.offset > size || e.bytes > size - e.offset) return false;
  const uint8_t* image = data + e.offset;
  if (e.bytes >= sizeof kPngSignature && std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0) {
    return decode_png(image, e.bytes, icon);
  }
  return decode_dib_icon(image, e.bytes, icon);
}

std::shared_ptr<Icon> find_icon(HICON handle) {
  IconTable& t = icons();
  std::lock_guard lock(t.mutex);
  auto it = t.icons.find(handle);
  return it == t.icons.end() ? nullptr : it->second;
}

}  // namespace
}  // namespace plat::gui

using namespace plat::gui;

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (!instance) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // no system icons on this device
    return nullptr;
  }
  HRSRC resource = FindResourceW(instance, name, RT_GROUP_ICON);
  if (!resource) return nullptr;
  auto* entry = reinterpret_cast<const plat::resources::Entry*>(resource);
  IconTable& t = icons();
  {
    std::lock_guard lock(t.mutex);
    auto it = t.loaded.find(entry);
    if (it != t.loaded.end()) return it->second;
  }
  auto icon = std::make_shared<Icon>();
  if (!decode_ico(entry->data, entry->size, icon.get())) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // Decoding ran without the lock, so another thread may have stored the same icon meanwhile. Its
  // handle is then returned and this copy dropped, which keeps one handle per resource.
  std::lock_guard lock(t.mutex);
  auto it = t.loaded.find(entry);
  if (it != t.loaded.end()) return it->second;
  HICON handle = reinterpret_cast<HICON>(t.next);
  t.next += 4;
  t.icons.emplace(handle, std::move(icon));
  t.loaded.emplace(entry, handle);
  return handle;
}

// Only reports whether the handle is known. The icon stays in the table, because LoadIconW gives
// the same handle to all who load that resource.
BOOL DestroyIcon(HICON icon) { return find_icon(icon) ? TRUE : FALSE; }

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int width, int height, UINT, HBRUSH, UINT flags) {
  auto icon = find_icon(handle);
  Target target;
  if (!icon || !resolve(dc, &target)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (width <= 0) width = icon->width;
  if (height <= 0) height = icon->height;
  bool use_mask = (flags & DI_MASK) != 0;
  bool use_image = (flags & DI_IMAGE) != 0;
  RECT area = target.to_surface(RECT{x, y, x + width, y + height});
  RECT touched;
  {
    SurfaceLock lock(*target.surface);
    touched = for_each_piece(target, area, [&](const RECT& piece) {
      for (int py = piece.top; py < piece.bottom; ++py) {
        // Nearest-neighbour scaling, measured from the whole area and not from the piece, so
        // clipped pieces line up. Drawing 32 rows into 16 takes source row 10 for target row 5.
        int sy = (py - area.top) * icon->height / height;
        for (int px = piece.left; px < piece.right; ++px) {
          int sx = (px - area.left) * icon->width / width;
          uint32_t p = icon->argb[static_cast<size_t>(sy) * icon->width + sx];
          uint32_t alpha = p >> 24;
          if (!use_image) {
            // With the mask alone, every pixel that is not fully transparent becomes black and the
            // rest white.
            target.surface->set(px, py, alpha ? 0x000000 : 0xFFFFFF);
            continue;
          }
          if (use_mask && alpha == 0) continue;
          Pixel under = target.surface->get(px, py);
          // Without DI_MASK the colour is copied as it is, transparent pixels included.
          if (!use_mask || alpha == 255) {
            target.surface->set(px, py, p & 0xFFFFFF);
            continue;
          }
          auto mix = [&](int shift) {
            uint32_t a = (p >> shift) & 0xFF, b = (under >> shift) & 0xFF;
            // Adding 127 rounds to nearest. With a = 200, b = 100 and alpha = 128 the sum is
            // 38427, giving 150. The result never exceeds 255, so no channel spills into the next.
            return ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
          };
          target.surface->set(px, py, mix(16) | mix(8) | mix(0));
        }
      }
    });
  }
  // Reported once for the whole drawing, after the surface lock is released, and skipped when
  // nothing was touched.
  if (!rect_empty(touched)) target.surface->changed(touched);
  return TRUE;
}
