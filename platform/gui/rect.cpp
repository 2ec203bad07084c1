// The rectangle helpers of the platform API.
#include "platform/user.h"
#include "region.h"

using plat::gui::rect_empty;

// Wraps the internal rectangle arithmetic in the platform's BOOL functions, adding null checks.
// Setters and movers return FALSE only for a null pointer, while the intersection and union also
// return FALSE when their result is empty.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(RECT* dest, const RECT* source) {
  if (!dest || !source) return FALSE;
  *dest = *source;
  return TRUE;
}

// Null counts as empty.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect_empty(*rect); }

// The right and bottom edges are outside: in a rectangle from 0 to 10, x = 9 is a hit and x = 10
// is not.
BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && plat::gui::rect_contains(*rect, point.x, point.y);
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  *rect = plat::gui::rect_offset(*rect, dx, dy);
  return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
  // Both sides move, so 10 to 20 with dx = 3 becomes 7 to 23. Negative amounts shrink and can turn
  // the rectangle inside out, which reads as empty.
  if (!rect) return FALSE;
  *rect = RECT{rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
  return TRUE;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
  if (!dest || !a || !b) return FALSE;
  *dest = plat::gui::rect_intersect(*a, *b);
  return !rect_empty(*dest);
}

BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b) {
  if (!dest || !a || !b) return FALSE;
  *dest = plat::gui::rect_union(*a, *b);
  // With two empty inputs rect_union hands back one of them unchanged, so it is normalised to
  // zeros here.
  if (rect_empty(*dest)) *dest = RECT{0, 0, 0, 0};
  return !rect_empty(*dest);
}
