// Pen and key input: routing to the window under the pen, pen capture, focus.
#include <utility>

#include "platform/core.h"
#include "platform/sys/gui.h"
#include "window_system.h"
#include "platform/sys/process_wide.h"

namespace plat::gui {
namespace {

// Where a screen point lands. The default value, with a null hwnd, means that no window takes the
// pen there. hit_test_locked sets at most the client flag or the box flags, since both boxes are
// tested only outside the client area.
struct Hit {
  HWND hwnd = nullptr;
  bool client = false;
  bool close_box = false;
  bool ok_box = false;
};

// What pen_down found, kept until pen_up or reset_input. Moves and the release go to this stored
// target even when the pen has left it, so a window that got the down message also gets the up
// message. The window mutex guards it.
struct PenState {
  bool down = false;
  HWND target = nullptr;
  bool to_client = false;
  bool on_close_box = false;
  bool on_ok_box = false;
};

PenState& pen() {
  return process_wide<PenState>();
}

// The deepest visible window at a screen point; disabled children pass the pen to their
// parent, and a disabled top-level window takes no input.
Hit hit_test_locked(int x, int y) {
  Hit hit;
  // The first match wins, so the order of top_level decides which of two overlapping windows gets
  // the pen.
  for (HWND top : windows().top_level) {
    Window* w = find_window(top);
    if (!w || w->destroying || !(w->style & WS_VISIBLE) || !rect_contains(window_screen_rect(*w), x, y)) {
      continue;
    }
    // Each pass goes down one level, and the loop ends when no enabled, visible child contains the
    // point.
    for (bool descended = true; descended;) {
      descended = false;
      for (HWND child : w->children) {
        Window* c = find_window(child);
        if (c && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) &&
            rect_contains(window_screen_rect(*c), x, y)) {
          w = c;
          descended = true;
          break;
        }
      }
    }
    // Only the top-level window can be disabled here, because the descent skips disabled children.
    // Returning the empty hit keeps the pen from falling through to a window behind it.
    if (w->style & WS_DISABLED) return hit;
    hit.hwnd = w->hwnd;
    hit.client = rect_contains(client_screen_rect(*w), x, y);
    RECT outer = window_screen_rect(*w);
    hit.close_box = !hit.client && rect_contains(rect_offset(close_box(*w), outer.left, outer.top), x, y);
    hit.ok_box = !hit.client && rect_contains(rect_offset(ok_box(*w), outer.left, outer.top), x, y);
    return hit;
  }
  return hit;
}

// The pen may be outside the client area, so a coordinate can be negative: with client.left at
// 100, x = 90 gives -10, packed as 0xFFF6. The receiver must read each half as a signed 16-bit
// value.
LPARAM client_point_locked(HWND hwnd, int x, int y) {
  Window* w = find_window(hwnd);
  if (!w) return 0;
  RECT client = client_screen_rect(*w);
  return MAKELPARAM(x - client.left, y - client.top);
}

HWND top_level_of(HWND hwnd) {
  Window* w = find_window(hwnd);
  while (w && w->parent) w = find_window(w->parent);
  return w ? w->hwnd : nullptr;
}

}  // namespace

void pen_down(int x, int y) {
  HWND target;
  LPARAM point = 0;
  bool to_client;
  {
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    PenState& p = pen();
    // A capture window gets every press as a client hit, wherever the pen is, so its close and OK
    // boxes cannot be pressed meanwhile.
    Hit hit = ws.capture ? Hit{ws.capture, true, false} : hit_test_locked(x, y);
    if (!hit.hwnd) return;
    p = PenState{true, hit.hwnd, hit.client, hit.close_box, hit.ok_box};
    target = hit.hwnd;
    to_client = hit.client;
    point = client_point_locked(target, x, y);
    HWND top = top_level_of(target);
    Window* t = find_window(top);
    // Becomes the target of key_press while no window has the focus.
    if (t && !(t->ex_style & WS_EX_NOACTIVATE)) ws.active = top;
  }
  // PostMessageW takes the window mutex itself, so it is called after the block has released it.
  if (to_client) PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, point);
}

void pen_move(int x, int y) {
  HWND target;
  LPARAM point;
  {
    std::lock_guard lock(windows().mutex);
    PenState& p = pen();
    if (!p.down || !p.to_client) return;  // a touch panel reports no movement without touch
    target = p.target;
    point = client_point_locked(target, x, y);
  }
  PostMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, point);
}

void pen_up(int x, int y) {
  PenState released;
  LPARAM point;
  bool close = false;
  bool ok = false;
  {
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    released = pen();
    pen() = PenState{};
    if (!released.down) return;
    point = client_point_locked(released.target, x, y);
    // Closing needs press and release on the same window's close box; sliding off before release
    // cancels it. The OK box works likewise.
    if (released.on_close_box) {
      Hit hit = hit_test_locked(x, y);
      close = hit.hwnd == released.target && hit.close_box;
    }
    if (released.on_ok_box) {
      Hit hit = hit_test_locked(x, y);
      ok = hit.hwnd == released.target && hit.ok_box;
    }
  }
  if (released.to_client) PostMessageW(released.target, WM_LBUTTONUP, 0, point);
  if (close) PostMessageW(released.target, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (ok) PostMessageW(released.target, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

void reset_input() {
  std::lock_guard lock(windows().mutex);
  pen() = PenState{};
}

void tap(int x, int y) {
  pen_down(x, y);
  pen_up(x, y);
}

void key_press(UINT virtualKey) {
  HWND target;
  {
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    // Keys go to the focus window, else to the active top-level window.
    target = ws.focus ? ws.focus : ws.active;
  }
  if (!target) return;
  constexpr LPARAM kKeyDownFlags = 1;
  // Bit 31 marks the release and bit 30 that the key was down before; the low bits hold a repeat
  // count of 1.
  constexpr LPARAM kKeyUpFlags = static_cast<LPARAM>(0xC0000001u);
  PostMessageW(target, WM_KEYDOWN, virtualKey, kKeyDownFlags);
  PostMessageW(target, WM_KEYUP, virtualKey, kKeyUpFlags);
}

}  // namespace plat::gui

using namespace plat::gui;

HWND WindowFromPoint(POINT point) {
  std::lock_guard lock(windows().mutex);
  return hit_test_locked(point.x, point.y).hwnd;
}

HWND SetCapture(HWND window) {
  std::lock_guard lock(windows().mutex);
  // An unknown window leaves the present capture in place.
  if (!find_window(window)) return nullptr;
  return std::exchange(windows().capture, window);
}

BOOL ReleaseCapture() {
  std::lock_guard lock(windows().mutex);
  windows().capture = nullptr;
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard lock(windows().mutex);
  return windows().capture;
}

HWND SetFocus(HWND window) {
  HWND previous;
  {
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    if (window && !find_window(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // The focus changes before any message goes out, so a WM_KILLFOCUS handler that calls GetFocus
    // already sees the new window. The messages follow outside the lock because SendMessageW takes
    // it and handlers may call back in here.
    previous = std::exchange(ws.focus, window);
  }
  if (previous == window) return previous;
  if (previous) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() {
  std::lock_guard lock(windows().mutex);
  return windows().focus;
}
