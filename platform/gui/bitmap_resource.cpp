// LoadBitmapW: a bitmap resource (a packed DIB) as a screen-compatible bitmap.
#include <cstring>

#include "dib_format.h"
#include "gdi_objects.h"
#include "platform/core.h"
#include "platform/resource.h"
#include "platform/sys/resources.h"

namespace plat::gui {

// Copies the image bytes into a DIB of the resource's own format, then reads that pixel by pixel
// into a screen-format surface. Row order, depth and palette are thus left to Surface::get.
// Returns null for data it cannot parse or that is too short.
std::shared_ptr<Surface> decode_packed_dib(const uint8_t* data, size_t size) {
  DibLayout layout;
  if (!parse_dib(reinterpret_cast<const BITMAPINFO*>(data), size, &layout)) return nullptr;
  // The header is compared first so that the unsigned subtraction cannot wrap. With size 100 and a
  // header of 40, up to 60 image bytes are accepted.
  if (layout.header_bytes > size || size - layout.header_bytes < layout.image_bytes) return nullptr;
  auto dib = Surface::create_dib(layout.width, layout.height, layout.top_down, layout.format);
  auto out = Surface::create(layout.width, layout.height);
  if (!dib || !out) return nullptr;
  std::memcpy(dib->bits(), data + layout.header_bytes, layout.image_bytes);
  for (int y = 0; y < layout.height; ++y) {
    Pixel* row = out->row32(y);
    for (int x = 0; x < layout.width; ++x) row[x] = dib->get(x, y);
  }
  return out;
}

}  // namespace plat::gui

HBITMAP LoadBitmapW(HINSTANCE, LPCWSTR name) {
  HRSRC resource = FindResourceW(nullptr, name, RT_BITMAP);
  if (!resource) return nullptr;
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, resource)));
  size_t size = SizeofResource(nullptr, resource);
  // A whole BMP file is taken as well as the packed DIB a bitmap resource holds.
  if (size >= sizeof(BITMAPFILEHEADER) && data[0] == 'B' && data[1] == 'M') {
    // The packed DIB follows the file header directly. Pointer and size move together, so the
    // length checks in decode_packed_dib still hold.
    data += sizeof(BITMAPFILEHEADER);
    size -= sizeof(BITMAPFILEHEADER);
  }
  auto surface = plat::gui::decode_packed_dib(data, size);
  // Any decoding failure, including a surface that could not be created, is reported with this one
  // code.
  if (!surface) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  auto bitmap = std::make_shared<plat::gui::BitmapObject>();
  bitmap->surface = std::move(surface);
  return plat::gui::objects::insert(std::move(bitmap));
}
