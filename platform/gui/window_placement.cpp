// Showing, hiding, enabling, moving and reordering windows.
#include <algorithm>

#include "platform/core.h"
#include "last_window.h"
#include "window_system.h"

using namespace plat::gui;

namespace {

// Changes a window's visibility, enabled state, position and z-order. Each function edits the
// window under the windows() lock and notes what changed, then repaints, activates and sends
// messages with the lock released, because handlers may call back into these functions.
// SetWindowPos is the general path: MoveWindow and BringWindowToTop are calls to it with flags
// that switch off the other changes, and it uses ShowWindow for its show and hide flags.
bool activates(int command) { return command != SW_SHOWNA && command != SW_SHOWNOACTIVATE; }

// Moves a window in its sibling list according to SetWindowPos's insert-after handle.
void reorder_locked(Window& w, HWND after) {
  auto& list = siblings(w);
  if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // The topmost style is changed for top-level windows; a child is just brought to the front.
    if (!w.parent) {
      if (after == HWND_TOPMOST) {
        w.ex_style |= WS_EX_TOPMOST;
      } else {
        w.ex_style &= ~WS_EX_TOPMOST;
      }
    }
    bring_to_front(w.hwnd);
    return;
  }
  if (after == HWND_TOP) {
    bring_to_front(w.hwnd);
    return;
  }
  list.erase(std::remove(list.begin(), list.end(), w.hwnd), list.end());
  // With the list A, B, C, moving C after A first leaves A, B, then inserts before B: A, C, B. A
  // handle that isn't a sibling puts the window at the back.
  auto it = after == HWND_BOTTOM ? list.end() : std::find(list.begin(), list.end(), after);
  if (it != list.end()) ++it;
  list.insert(it, w.hwnd);
}

}  // namespace

BOOL ShowWindow(HWND window, int command) {
  // Runs before the lock is taken and while the window is still visible.
  if (command == SW_HIDE) before_window_goes(window);
  bool was_visible;
  bool top_level;
  RECT area;
  DWORD ex_style;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_visible = (w->style & WS_VISIBLE) != 0;
    top_level = !w->parent;
    ex_style = w->ex_style;
    bool shown_now = visible_chain(*w);
    area = window_screen_rect(*w);
    if (command == SW_HIDE) {
      if (!was_visible) return FALSE;
      w->style &= ~WS_VISIBLE;
      // The window had its own visible bit but was not on screen, so there is nothing to uncover.
      if (!shown_now) return TRUE;
    } else {
      // Showing a visible window again neither activates nor redraws it.
      if (was_visible) return TRUE;
      w->style |= WS_VISIBLE;
    }
  }
  if (command == SW_HIDE) {
    expose(area, window);
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    if (ws.active == window) ws.active = next_active(window);
    // Focus inside the hidden tree is dropped too, not just focus on the window itself.
    if (ws.focus && (ws.focus == window || is_descendant(ws.focus, window))) ws.focus = nullptr;
    return TRUE;
  }
  if (top_level && activates(command) && !(ex_style & WS_EX_NOACTIVATE)) activate(window);
  show_tree(window);
  // The result is the earlier visibility, so FALSE here means the window was hidden before, not
  // that the call failed.
  return FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool was_disabled;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
    }
  }
  // WM_ENABLE is sent just for a real change: disabling a disabled window stops here.
  if (was_disabled == !enable) return was_disabled;
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  RECT before, after;
  bool visible;
  bool resized;
  bool moved;
  RECT client;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    before = window_screen_rect(*w);
    RECT r = w->rect;
    // Shifts the whole rectangle, so a move keeps the size; x = 50 with left = 20 shifts it by 30.
    if (!(flags & SWP_NOMOVE)) r = rect_offset(r, x - r.left, y - r.top);
    if (!(flags & SWP_NOSIZE)) {
      // Applied after the move, so the size is measured from the new corner. Negative sizes become
      // 0.
      r.right = r.left + std::max(width, 0);
      r.bottom = r.top + std::max(height, 0);
    }
    resized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
              (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    moved = r.left != w->rect.left || r.top != w->rect.top;
    w->rect = r;
    if (!(flags & SWP_NOZORDER)) reorder_locked(*w, insertAfter);
    visible = visible_chain(*w);
    after = window_screen_rect(*w);
    client = client_rect(*w);
  }
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  if (visible && !(flags & SWP_NOREDRAW) && (moved || resized || !(flags & SWP_NOZORDER) || (flags & SWP_FRAMECHANGED))) {
    // The old area is exposed first, then the window is drawn at its new place.
    if (moved || resized) expose(before, window);
    show_tree(window);
  }
  if (moved) call_window_proc(window, WM_MOVE, 0, MAKELPARAM(after.left, after.top));
  if (resized) call_window_proc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND window) {
  // The zeros are ignored because of the two flags.
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  BringWindowToTop(window);
  activate(window);
  return TRUE;
}
