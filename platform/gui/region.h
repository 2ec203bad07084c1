// Rectangles and regions (lists of disjoint rectangles) in one coordinate space.
#pragma once

#include <vector>

#include "platform/types.h"

namespace plat::gui {

inline bool rect_empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT rect_intersect(const RECT& a, const RECT& b);
// The bounding rectangle; an empty side is ignored.
RECT rect_union(const RECT& a, const RECT& b);
RECT rect_offset(const RECT& r, int dx, int dy);
inline bool rect_contains(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
inline bool rect_contains_rect(const RECT& outer, const RECT& inner) {
  return rect_empty(inner) || (inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
                               inner.bottom <= outer.bottom);
}

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& r);

  bool empty() const { return rects_.empty(); }
  const std::vector<RECT>& rects() const { return rects_; }
  RECT bounds() const;

  void intersect(const RECT& r);
  void subtract(const RECT& r);
  void add(const RECT& r);  // r must not overlap what is there (callers subtract first)

 private:
  std::vector<RECT> rects_;
};

}  // namespace plat::gui
