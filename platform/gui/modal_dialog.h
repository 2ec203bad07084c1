// Modal dialogs: the owner is disabled while the dialog's own message loop runs.
#pragma once

#include <functional>

#include "platform/controls.h"

namespace plat::gui {

// Disables the owner's top-level window, makes the dialog with `create` (hidden), shows it,
// and runs messages until EndDialog; then enables the owner again, destroys the dialog and
// returns EndDialog's value. -1 when `create` fails. A WM_QUIT ends the loop and is posted
// again for the caller's loop.
INT_PTR run_modal(HWND owner, const std::function<HWND()>& create);

}  // namespace plat::gui
