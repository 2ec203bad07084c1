// The part of the screen where a window may draw.
#pragma once

#include "platform/types.h"
#include "region.h"

namespace plat::gui {

// The window's client area (or whole window) in screen coordinates, less what covers it:
// its visible children, the siblings in front of it and of each of its ancestors. Empty for a
// hidden window. False when the window does not exist.
bool window_region(HWND window, bool client, POINT* origin, Region* region);

}  // namespace plat::gui
