// The moment the last visible top-level window goes (hidden or destroyed), while the screen
// still shows it.
#pragma once

#include "platform/types.h"

namespace plat::gui {

// Called before `window` is hidden or destroyed; runs the hook of set_last_window_hook when
// it is the last visible top-level window. Takes the window lock itself.
void before_window_goes(HWND window);

}  // namespace plat::gui
