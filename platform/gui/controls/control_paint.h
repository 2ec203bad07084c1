// Drawing helpers shared by the controls: their font, their colours, bevelled edges.
#pragma once

#include "platform/controls.h"

namespace plat::gui::controls {

// The font the control was given with WM_SETFONT, else the system font.
HFONT control_font(HWND hwnd);
// The description behind a font handle (the system font's for an unknown one).
LOGFONTW font_spec(HFONT font);
// Asks the parent for the control's colours (WM_CTLCOLOR*), as the system does; sets the
// DC's text and background colours and returns the background brush.
HBRUSH control_colours(HWND hwnd, HDC dc, UINT message);
void fill_colour(HDC dc, const RECT& r, int sys_colour);
// A one-pixel frame just inside `r`.
void frame_colour(HDC dc, const RECT& r, int sys_colour);
// A bevel of `width` pixels inside `r`: light top and left, dark bottom and right (reversed
// when sunken). Returns what is left inside.
RECT bevel(HDC dc, const RECT& r, int width, bool sunken);

}  // namespace plat::gui::controls
