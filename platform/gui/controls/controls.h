// The system's control classes and their window procedures.
#pragma once

#include "platform/controls.h"

namespace plat::gui::controls {

WNDPROC button_window_proc();
WNDPROC edit_window_proc();
WNDPROC static_window_proc();

}  // namespace plat::gui::controls
