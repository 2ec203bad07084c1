// Pixel loops shared by the drawing calls: clipping a target area and filling it.
#pragma once

#include "dc.h"

namespace plat::gui {

// Calls f(piece) for each part of `area` (surface coordinates) inside the target's clip and
// returns the bounds of what was visited.
template <class F>
RECT for_each_piece(const Target& target, const RECT& area, F f) {
  RECT touched{0, 0, 0, 0};
  for (const RECT& clip : target.clip.rects()) {
    RECT piece = rect_intersect(area, clip);
    if (rect_empty(piece)) continue;
    f(piece);
    touched = rect_union(touched, piece);
  }
  return touched;
}

inline bool region_contains(const Region& region, int x, int y) {
  for (const RECT& r : region.rects()) {
    if (rect_contains(r, x, y)) return true;
  }
  return false;
}

// Fills `area` (surface coordinates) with one colour; the caller holds the surface lock.
void fill_piece(Surface& surface, const RECT& piece, Pixel color);

// Fills `area` (DC coordinates) clipped to the target, locking the surface and reporting the
// change; returns false when nothing was visible.
bool fill_area(const Target& target, const RECT& area, Pixel color);

}  // namespace plat::gui
