// Filling: FillRect, PatBlt's solid forms, SetPixel and GetPixel.
#include <algorithm>
#include <cstring>

#include "platform/core.h"
#include "raster.h"

namespace plat::gui {

// Plain 32-bit rows: the first row of the piece is filled and copied into the others.
void fill_piece(Surface& surface, const RECT& piece, Pixel color) {
  // A negative width converted to size_t would become a huge byte count for the copy below.
  if (piece.right <= piece.left) return;
  const Pixel* first = nullptr;
  size_t bytes = static_cast<size_t>(piece.right - piece.left) * sizeof(Pixel);
  for (int y = piece.top; y < piece.bottom; ++y) {
    if (Pixel* row = surface.row32(y)) {
      if (first) {
        // The first row is a finished pattern, so later rows are a block copy. This needs the
        // surface memory to stay put, and the callers hold the surface lock meanwhile.
        std::memcpy(row + piece.left, first, bytes);
      } else {
        std::fill(row + piece.left, row + piece.right, color);
        first = row + piece.left;
      }
      continue;
    }
    for (int x = piece.left; x < piece.right; ++x) surface.set(x, y, color);
  }
}

// Takes area in DC coordinates and returns false when clipping leaves nothing to paint. The lock's
// scope ends before changed is called.
bool fill_area(const Target& target, const RECT& area, Pixel color) {
  RECT touched;
  {
    SurfaceLock lock(*target.surface);
    touched = for_each_piece(target, target.to_surface(area),
                             [&](const RECT& piece) { fill_piece(*target.surface, piece, color); });
  }
  if (rect_empty(touched)) return false;
  target.surface->changed(touched);
  return true;
}

}  // namespace plat::gui

using namespace plat::gui;

int FillRect(HDC dc, const RECT* rect, HBRUSH brushHandle) {
  auto brush = objects::brush(brushHandle);
  Target target;
  if (!rect || !brush || !resolve(dc, &target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A null brush paints nothing yet counts as success, and so does a rectangle that is clipped
  // away entirely.
  if (!brush->null) fill_area(target, *rect, pixel_from_colorref(brush->color));
  return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  Target target;
  if (!resolve(dc, &target)) return CLR_INVALID;
  POINT p{x + target.origin.x, y + target.origin.y};
  {
    SurfaceLock lock(*target.surface);
    // The clip region is in surface coordinates, so the test uses the shifted point. It also comes
    // before set, so a pixel outside the region is never written.
    if (!region_contains(target.clip, p.x, p.y)) return CLR_INVALID;
    target.surface->set(p.x, p.y, pixel_from_colorref(color));
  }
  target.surface->changed(RECT{p.x, p.y, p.x + 1, p.y + 1});
  // Returns the requested colour, not the one a shallower surface may have stored. Clearing the
  // top byte keeps it distinct from CLR_INVALID, which has every bit set.
  return color & 0xFFFFFFu;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Target target;
  if (!resolve(dc, &target)) return CLR_INVALID;
  POINT p{x + target.origin.x, y + target.origin.y};
  // The lock lasts until the function returns, so the pixel is read and converted under it.
  SurfaceLock lock(*target.surface);
  if (!region_contains(target.clip, p.x, p.y)) return CLR_INVALID;
  return colorref_from_pixel(target.surface->get(p.x, p.y));
}
