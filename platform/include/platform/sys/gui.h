// The window system seen from the host and from tests: reset, input injection, inspection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/user.h"

namespace plat::gui {

// Returns the window system to its first state: every window, class (but the system's own),
// queue, timer, DC and GDI object is gone and the screen is black. No window procedure runs;
// a thread waiting in GetMessageW gets WM_QUIT and a thread waiting in SendMessageW gets 0.
void reset();

// A class every program has (dialogs, controls); kept across reset(). Registering it again
// returns the same atom.
ATOM register_system_class(const WNDCLASSW& windowClass);

// Pen input at screen pixels, as the touch panel delivers it: the window under the pen gets
// WM_LBUTTONDOWN and keeps the pen (moves and the release) until it is lifted.
void pen_down(int x, int y);
void pen_move(int x, int y);
void pen_up(int x, int y);
void tap(int x, int y);
// A key press (down and up) for the focus window, else the active window.
void key_press(UINT virtualKey);

// The text a window holds, read without a message (its thread may be busy).
std::u16string window_text(HWND window);
// Runs `hook` on the destroying thread whenever the last visible top-level window is about to
// go, while the screen still shows it (the launcher keeps that picture for --shot). Empty:
// none.
void set_last_window_hook(std::function<void()> hook);
// True when no visible window waits for its WM_PAINT or is between BeginPaint and EndPaint:
// the screen shows everything the windows were asked to draw.
bool paints_done();
// Top-level windows, front first.
std::vector<HWND> top_level_windows();
// Number of windows, DCs and GDI objects that exist (leak checks in tests).
struct Counts {
  size_t windows;
  size_t dcs;
  size_t objects;
};
Counts counts();

}  // namespace plat::gui
