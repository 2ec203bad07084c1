// Rectangle arithmetic and rectangle-list regions.
#include "region.h"

#include <algorithm>

namespace plat::gui {

// Does the geometry that clipping and exposure rest on: single rectangles are combined by
// comparing edges, and a region applies those helpers to each entry of its list. Empty rectangles
// are kept out of the list, so an empty list means no area. Intersecting and subtracting build a
// new list and swap it in.
RECT rect_intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (rect_empty(r)) return RECT{0, 0, 0, 0};
  return r;
}

RECT rect_union(const RECT& a, const RECT& b) {
  // An empty side must not stretch the result, whatever its coordinates are.
  if (rect_empty(a)) return b;
  if (rect_empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT rect_offset(const RECT& r, int dx, int dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

Region::Region(const RECT& r) {
  if (!rect_empty(r)) rects_.push_back(r);
}

RECT Region::bounds() const {
  RECT b{0, 0, 0, 0};
  for (const RECT& r : rects_) b = rect_union(b, r);
  return b;
}

void Region::intersect(const RECT& clip) {
  std::vector<RECT> out;
  for (const RECT& r : rects_) {
    RECT i = rect_intersect(r, clip);
    if (!rect_empty(i)) out.push_back(i);
  }
  rects_.swap(out);
}

void Region::subtract(const RECT& cut) {
  if (rect_empty(cut)) return;
  std::vector<RECT> out;
  for (const RECT& r : rects_) {
    // Cutting 20,30,60,70 from 0,0,100,100 leaves 0,0,100,30 above, 0,70,100,100 below, 0,30,20,70
    // left and 60,30,100,70 right. The side pieces span only the cut's height, so no two pieces
    // overlap.
    RECT i = rect_intersect(r, cut);
    if (rect_empty(i)) {
      out.push_back(r);
      continue;
    }
    // Up to four pieces: above, below, left and right of the cut.
    RECT pieces[] = {{r.left, r.top, r.right, i.top},
                     {r.left, i.bottom, r.right, r.bottom},
                     {r.left, i.top, i.left, i.bottom},
                     {i.right, i.top, r.right, i.bottom}};
    for (const RECT& p : pieces) {
      // A cut that reaches an edge gives an empty piece on that side, which is dropped.
      if (!rect_empty(p)) out.push_back(p);
    }
  }
  rects_.swap(out);
}

void Region::add(const RECT& r) {
  if (!rect_empty(r)) rects_.push_back(r);
}

}  // namespace plat::gui
