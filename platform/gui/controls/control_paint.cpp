// Fonts, colours and edges of the system's controls.
#include "control_paint.h"

#include "gdi_objects.h"

namespace plat::gui::controls {

// These helpers give the controls their font, colours and edges, asking the window or its parent
// by message first and falling back to system defaults. Everything drawn here ends in fill_colour,
// with frames and bevels built from one-pixel rectangles.
HFONT control_font(HWND hwnd) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

LOGFONTW font_spec(HFONT font) {
  if (auto object = objects::get<FontObject>(font)) return object->spec;
  return objects::system_font();
}

HBRUSH control_colours(HWND hwnd, HDC dc, UINT message) {
  auto wp = reinterpret_cast<WPARAM>(dc);
  auto lp = reinterpret_cast<LPARAM>(hwnd);
  HWND parent = GetParent(hwnd);
  // The parent may decline by returning 0; the default procedure then supplies the brush, as it
  // does for a window without a parent.
  LRESULT brush = parent ? SendMessageW(parent, message, wp, lp) : 0;
  if (!brush) brush = DefWindowProcW(hwnd, message, wp, lp);
  return reinterpret_cast<HBRUSH>(brush);
}

void fill_colour(HDC dc, const RECT& r, int sys_colour) { FillRect(dc, &r, GetSysColorBrush(sys_colour)); }

void frame_colour(HDC dc, const RECT& r, int sys_colour) {
  fill_colour(dc, RECT{r.left, r.top, r.right, r.top + 1}, sys_colour);
  fill_colour(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, sys_colour);
  fill_colour(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, sys_colour);
  fill_colour(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, sys_colour);
}

RECT bevel(HDC dc, const RECT& r, int width, bool sunken) {
  int light = sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
  int dark = sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
  RECT in = r;
  // Each ring is drawn inside the last, and stops once a side is 2 pixels or less. The dark lines
  // run full length, so the top right and bottom left corners are dark.
  for (int i = 0; i < width && in.right - in.left > 2 && in.bottom - in.top > 2; ++i) {
    fill_colour(dc, RECT{in.left, in.top, in.right - 1, in.top + 1}, light);
    fill_colour(dc, RECT{in.left, in.top, in.left + 1, in.bottom - 1}, light);
    fill_colour(dc, RECT{in.left, in.bottom - 1, in.right, in.bottom}, dark);
    fill_colour(dc, RECT{in.right - 1, in.top, in.right, in.bottom}, dark);
    InflateRect(&in, -1, -1);
  }
  return in;
}

}  // namespace plat::gui::controls
