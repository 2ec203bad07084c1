// The shared window state and the geometry helpers that read it.
#include "window_system.h"

#include <algorithm>

#include "message_queue.h"
#include "platform/sys/process_wide.h"

namespace plat::gui {

// Keeps the windows of the process in one shared table keyed by handle and answers questions about
// them by following parent handles up and child lists down. A walk ends where find_window returns
// null, so a handle that outlived its window is harmless here. Only call_window_proc and activate
// take the mutex themselves. The lookups and geometry helpers run under the caller's lock, because
// a std::mutex must not be locked twice by one thread.
WindowSystem& windows() {
  return process_wide<WindowSystem>();
}

Window* find_window(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& ws = windows();
  auto it = ws.windows.find(hwnd);
  return it == ws.windows.end() ? nullptr : it->second.get();
}

std::vector<HWND>& siblings(const Window& w) {
  if (Window* parent = find_window(w.parent)) return parent->children;
  return windows().top_level;
}

bool visible_chain(const Window& w) {
  const Window* p = &w;
  while (p) {
    if (!(p->style & WS_VISIBLE)) return false;
    if (!p->parent) return true;
    p = find_window(p->parent);
  }
  return false;
}

// Recurses with client_screen_rect up the parents, so moving a parent moves its children without
// touching their rects. With a parent at (100, 50) and insets of 3 left and 29 top, a child at
// (10, 10) lands at (113, 89).
RECT window_screen_rect(const Window& w) {
  RECT r = w.rect;
  if (Window* parent = find_window(w.parent)) {
    RECT origin = client_screen_rect(*parent);
    r = rect_offset(r, origin.left, origin.top);
  }
  return r;
}

RECT client_screen_rect(const Window& w) {
  RECT r = window_screen_rect(w);
  FrameInsets f = frame_insets(w.style, w.ex_style);
  r = RECT{r.left + f.left, r.top + f.top, r.right - f.right, r.bottom - f.bottom};
  // A window smaller than its frame gets an empty client area, not a negative one: width 4 with
  // insets 3 and 3 gives left 3, right 1, and right becomes 3.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

RECT client_rect(const Window& w) {
  RECT r = client_screen_rect(w);
  return RECT{0, 0, r.right - r.left, r.bottom - r.top};
}

bool is_descendant(HWND window, HWND ancestor) {
  Window* w = find_window(window);
  while (w && w->parent) {
    if (w->parent == ancestor) return true;
    w = find_window(w->parent);
  }
  return false;
}

void collect_tree(HWND hwnd, std::vector<HWND>& out) {
  Window* w = find_window(hwnd);
  if (!w) return;
  out.push_back(hwnd);
  for (HWND child : w->children) collect_tree(child, out);
}

void bring_to_front(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w) return;
  auto& list = siblings(*w);
  list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
  auto position = list.begin();
  // Child windows and topmost ones go to the very front; other top-level windows go before the
  // first that is not topmost. With T topmost, raising B in [T, A, B] gives [T, B, A].
  if (!w->parent && !(w->ex_style & WS_EX_TOPMOST)) {
    position = std::find_if(list.begin(), list.end(), [](HWND other) {
      Window* o = find_window(other);
      return o && !(o->ex_style & WS_EX_TOPMOST);
    });
  }
  list.insert(position, hwnd);
}

HWND next_active(HWND except) {
  for (HWND hwnd : windows().top_level) {
    Window* w = find_window(hwnd);
    if (hwnd != except && w && !w->destroying && (w->style & WS_VISIBLE) &&
        !(w->ex_style & WS_EX_NOACTIVATE)) {
      return hwnd;
    }
  }
  return nullptr;
}

void invalidate_locked(Window& w, const RECT* area, bool erase, std::vector<DWORD>& wake) {
  RECT client = client_rect(w);
  RECT r = area ? rect_intersect(*area, client) : client;
  if (rect_empty(r)) return;
  w.update = w.has_update ? rect_union(w.update, r) : r;
  w.has_update = true;
  w.erase = w.erase || erase;
  wake.push_back(w.thread);
}

void wake_threads(const std::vector<DWORD>& threads) {
  for (DWORD t : threads) signal_thread(t);
}

LRESULT call_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(hwnd);
    if (!w) return 0;
    // The pointer is copied so that the lock is released before the call: a procedure may itself
    // call functions that lock.
    proc = w->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

void activate(HWND hwnd) {
  auto& ws = windows();
  std::lock_guard lock(ws.mutex);
  Window* w = find_window(hwnd);
  if (!w || w->parent) return;
  ws.active = hwnd;
}

}  // namespace plat::gui
