// Blits: BitBlt and PatBlt with the common raster operations, StretchBlt and TransparentImage.
#include <cstring>
#include <vector>

#include "platform/core.h"
#include "raster.h"

using namespace plat::gui;

namespace {

// Each blit resolves its handles into Targets, turns the requested area into surface coordinates
// and lets for_each_piece hand back the destination rectangles to write. Pixels are combined by a
// row of one raster operation table, under a SurfaceLock that ends before the touched rectangle is
// reported through changed(). BitBlt copies one to one through copy_piece or fills without a
// source, and PatBlt is a thin front to that fill. StretchBlt and TransparentImage share stretch,
// which picks a source pixel for each destination pixel.
constexpr Pixel kWhite = 0x00FFFFFF;

// The flags tell the callers which inputs to fetch before calling `apply`. No row sets both:
// copy_piece and stretch pass 0 as the pattern, so an operation that mixes source and brush needs
// changes there as well as a new row.
struct RasterOp {
  DWORD code;
  bool source;
  bool pattern;
  Pixel (*apply)(Pixel dest, Pixel source, Pixel pattern);
};

// Results stay within the low 24 bits when the inputs do. DSTINVERT needs the mask for that:
// ~0x00123456 is 0xFFEDCBA9, which is cut to 0x00EDCBA9.
const RasterOp kRasterOps[] = {
    {SRCCOPY, true, false, [](Pixel, Pixel s, Pixel) { return s; }},
    {SRCPAINT, true, false, [](Pixel d, Pixel s, Pixel) { return d | s; }},
    {SRCAND, true, false, [](Pixel d, Pixel s, Pixel) { return d & s; }},
    {SRCINVERT, true, false, [](Pixel d, Pixel s, Pixel) { return d ^ s; }},
    {PATCOPY, false, true, [](Pixel, Pixel, Pixel p) { return p; }},
    {DSTINVERT, false, false, [](Pixel d, Pixel, Pixel) { return ~d & kWhite; }},
    {BLACKNESS, false, false, [](Pixel, Pixel, Pixel) { return Pixel{0}; }},
    {WHITENESS, false, false, [](Pixel, Pixel, Pixel) { return kWhite; }},
};

// Returns null for a code that is not in the table, which the public functions report as an
// invalid parameter. TransparentImage dereferences the SRCCOPY result unchecked, so that row has
// to stay.
const RasterOp* find_op(DWORD code) {
  for (const RasterOp& op : kRasterOps) {
    if (op.code == code) return &op;
  }
  return nullptr;
}

// A blit source: a DC, or (for TransparentImage) a bitmap handle.
bool resolve_source(HANDLE source, Target* target) {
  if (resolve(static_cast<HDC>(source), target)) return true;
  auto bitmap = objects::get<BitmapObject>(source);
  if (!bitmap) return false;
  // A bare bitmap has no origin or clip of its own: its coordinates are surface coordinates and
  // all of it is readable.
  target->surface = bitmap->surface;
  target->origin = POINT{0, 0};
  target->clip = Region(bitmap->surface->bounds());
  return true;
}

// Copies `piece` (destination surface coordinates) from the source at offset (dx, dy). On one
// surface the whole piece is read before it is written, so overlapping copies are safe.
void copy_piece(Surface& dest, const Surface& source, const RECT& piece, int dx, int dy,
                const RasterOp& op) {
  size_t width = static_cast<size_t>(piece.right - piece.left);
  int rows = piece.bottom - piece.top;
  bool same = &dest == &source;
  if (same && op.code == SRCCOPY && dest.row32(piece.top)) {
    // Rows in the order that reads each source row before it is overwritten.
    for (int i = 0; i < rows; ++i) {
      // With dy > 0 the source lies below the destination, so rows go top down: for dy = 2, row 0
      // takes row 2 before row 2 is itself replaced. Otherwise they go bottom up. memmove covers
      // the sideways overlap that remains when dy is 0.
      int y = dy > 0 ? piece.top + i : piece.bottom - 1 - i;
      std::memmove(dest.row32(y) + piece.left, source.row32(y + dy) + piece.left + dx, width * sizeof(Pixel));
    }
    return;
  }
  // On one surface the buffer holds the whole piece, since a row written early may be the source
  // of a later one. Between two surfaces one row is enough: a 100 by 20 piece takes 2000 pixels in
  // the first case and 100 in the second.
  std::vector<Pixel> buffer(width * (same ? rows : 1));
  auto read_row = [&](int y, Pixel* out) {
    if (const Pixel* row = source.row32(y + dy)) {
      std::memcpy(out, row + piece.left + dx, width * sizeof(Pixel));
      return;
    }
    for (size_t x = 0; x < width; ++x) out[x] = source.get(piece.left + static_cast<int>(x) + dx, y + dy);
  };
  auto write_row = [&](int y, const Pixel* in) {
    Pixel* row = dest.row32(y);
    // Only SRCCOPY can skip reading the destination; the other operations combine with it pixel by
    // pixel.
    if (row && op.code == SRCCOPY) {
      std::memcpy(row + piece.left, in, width * sizeof(Pixel));
      return;
    }
    for (size_t x = 0; x < width; ++x) {
      int px = piece.left + static_cast<int>(x);
      dest.set(px, y, op.apply(dest.get(px, y), in[x], 0));
    }
  };
  if (same) {
    for (int i = 0; i < rows; ++i) read_row(piece.top + i, buffer.data() + i * width);
    for (int i = 0; i < rows; ++i) write_row(piece.top + i, buffer.data() + i * width);
    return;
  }
  for (int y = piece.top; y < piece.bottom; ++y) {
    read_row(y, buffer.data());
    write_row(y, buffer.data());
  }
}

// Maps destination pixels onto source pixels, nearest neighbour. With `key` set, source pixels
// of that colour are left out.
BOOL stretch(HDC dest, const RECT& area, HANDLE source, const RECT& from, const RasterOp& op,
             const Pixel* key) {
  Target dt;
  Target st;
  if (!resolve(dest, &dt) || !resolve_source(source, &st)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  RECT target_area = dt.to_surface(area);
  RECT source_area = st.to_surface(from);
  // Both callers refuse sizes of zero or less, so dw and dh can be divisors below. The 64-bit type
  // keeps the products of offset and size from overflowing an int.
  int64_t dw = area.right - area.left, dh = area.bottom - area.top;
  int64_t sw = from.right - from.left, sh = from.bottom - from.top;
  RECT touched;
  {
    SurfaceLock lock(*dt.surface, *st.surface);
    // Plain 32-bit pixels from a source that is readable in one piece go row by row.
    bool rows = dt.surface->row32(0) && st.surface->row32(0) && st.clip.rects().size() == 1;
    RECT readable = rows ? st.clip.rects()[0] : RECT{};
    touched = for_each_piece(dt, target_area, [&](const RECT& piece) {
      std::vector<int> columns(static_cast<size_t>(piece.right - piece.left));
      for (int x = piece.left; x < piece.right; ++x) {
        // The source column depends only on x, so it is worked out once per piece and reused for
        // each row. Going from 4 source pixels to 8, destination offset 5 gives 5 * 4 / 8 = 2.
        columns[x - piece.left] = static_cast<int>(source_area.left + ((x - target_area.left) * sw) / dw);
      }
      for (int y = piece.top; y < piece.bottom; ++y) {
        int sy = static_cast<int>(source_area.top + ((y - target_area.top) * sh) / dh);
        if (rows) {
          // Destination pixels whose source falls outside the readable area keep their old value;
          // they are not cleared.
          if (sy < readable.top || sy >= readable.bottom) continue;
          const Pixel* from = st.surface->row32(sy);
          Pixel* to = dt.surface->row32(y);
          for (int x = piece.left; x < piece.right; ++x) {
            int sx = columns[x - piece.left];
            if (sx < readable.left || sx >= readable.right) continue;
            Pixel p = from[sx];
            if (key && p == *key) continue;
            to[x] = op.apply(to[x], p, 0);
          }
          continue;
        }
        for (int x = piece.left; x < piece.right; ++x) {
          int sx = columns[x - piece.left];
          if (!region_contains(st.clip, sx, sy)) continue;
          Pixel p = st.surface->get(sx, sy);
          if (key && p == *key) continue;
          dt.surface->set(x, y, op.apply(dt.surface->get(x, y), p, 0));
        }
      }
    });
  }
  if (!rect_empty(touched)) dt.surface->changed(touched);
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  const RasterOp* op = find_op(rop);
  if (!op) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Target dt;
  DcAttributes attributes;
  if (!resolve(dest, &dt, &attributes)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // An empty or negative size succeeds without drawing, but only after the operation and the
  // destination handle were accepted. The source handle has not been looked at yet.
  if (width <= 0 || height <= 0) return TRUE;
  RECT area = dt.to_surface(RECT{x, y, x + width, y + height});
  if (!op->source) {
    Pixel pattern = 0;
    if (op->pattern) {
      // Without a brush, or with the null brush, a pattern fill has nothing to draw and still
      // counts as success.
      if (!attributes.brush || attributes.brush->null) return TRUE;
      pattern = pixel_from_colorref(attributes.brush->color);
    }
    RECT touched;
    {
      SurfaceLock lock(*dt.surface);
      touched = for_each_piece(dt, area, [&](const RECT& piece) {
        for (int py = piece.top; py < piece.bottom; ++py) {
          for (int px = piece.left; px < piece.right; ++px) {
            dt.surface->set(px, py, op->apply(dt.surface->get(px, py), 0, pattern));
          }
        }
      });
    }
    if (!rect_empty(touched)) dt.surface->changed(touched);
    return TRUE;
  }
  Target st;
  if (!resolve(source, &st)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Added to a destination surface coordinate, dx and dy give the source surface coordinate. With
  // area.left 15, sx 0 and a source origin of 40, dx is 25, so column 15 reads column 40.
  int dx = sx + st.origin.x - area.left;
  int dy = sy + st.origin.y - area.top;
  RECT touched{0, 0, 0, 0};
  {
    SurfaceLock lock(*dt.surface, *st.surface);
    touched = for_each_piece(dt, area, [&](const RECT& piece) {
      for (const RECT& readable : st.clip.rects()) {
        // The readable rectangle is shifted back into destination coordinates before intersecting,
        // so copy_piece never reads beyond the source's clip. Destination parts without a readable
        // source are left alone.
        RECT part = rect_intersect(piece, rect_offset(readable, -dx, -dy));
        if (!rect_empty(part)) copy_piece(*dt.surface, *st.surface, part, dx, dy, *op);
      }
    });
  }
  if (!rect_empty(touched)) dt.surface->changed(touched);
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  const RasterOp* op = find_op(rop);
  // Operations that need a source are refused here because the call below passes a null one.
  if (!op || op->source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return BitBlt(dc, x, y, width, height, nullptr, 0, 0, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, DWORD rop) {
  const RasterOp* op = find_op(rop);
  // Unlike BitBlt, a size of zero or less is an error here, so negative sizes do not mirror the
  // image. Operations without a source are refused too.
  if (!op || !op->source || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return stretch(dest, RECT{x, y, x + width, y + height}, source,
                 RECT{sx, sy, sx + sourceWidth, sy + sourceHeight}, *op, nullptr);
}

BOOL TransparentImage(HDC dest, int x, int y, int width, int height, HANDLE source, int sx, int sy,
                      int sourceWidth, int sourceHeight, COLORREF key) {
  if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The key is converted to the surface's pixel form once, so stretch can compare it directly.
  // Only an exact match is left out, and the top byte of the COLORREF is ignored.
  Pixel key_pixel = pixel_from_colorref(key & 0xFFFFFFu);
  return stretch(dest, RECT{x, y, x + width, y + height}, source,
                 RECT{sx, sy, sx + sourceWidth, sy + sourceHeight}, *find_op(SRCCOPY), &key_pixel);
}
