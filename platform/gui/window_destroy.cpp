// DestroyWindow: owned windows and children first, each told with WM_DESTROY.
#include <algorithm>

#include "last_window.h"
#include "message_queue.h"
#include "platform/core.h"
#include "window_system.h"

namespace plat::gui {
namespace {

// Takes windows down in a fixed order: hide, destroy owned windows, destroy children, send
// WM_DESTROY, then drop the window from the table. DestroyWindow admits just the window's own
// thread, destroy_window handles hiding and repainting, and destroy_tree recurses. Handles are
// copied under the lock and messages sent without it, so each step looks its window up again.
// Unlinking clears the active, focus, capture and owner references to the window.
void unlink_locked(Window& w) {
  auto& ws = windows();
  auto& list = siblings(w);
  list.erase(std::remove(list.begin(), list.end(), w.hwnd), list.end());
  if (ws.active == w.hwnd) ws.active = nullptr;
  if (ws.focus == w.hwnd) ws.focus = nullptr;
  if (ws.capture == w.hwnd) ws.capture = nullptr;
  for (auto& [hwnd, other] : ws.windows) {
    if (other->owner == w.hwnd) other->owner = nullptr;
  }
}

bool destroy_window(HWND window);

// Destroys one window whose WM_DESTROY may be sent from this thread.
void destroy_tree(HWND hwnd) {
  std::vector<HWND> owned;
  std::vector<HWND> children;
  DWORD thread;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(hwnd);
    if (!w || w->destroying) return;
    // Set before any message goes out, so a nested call from a handler stops here and WM_DESTROY
    // is sent once.
    w->destroying = true;
    thread = w->thread;
    children = w->children;
    for (auto& [other_hwnd, other] : windows().windows) {
      // Owned windows of other threads are left alive; unlink_locked clears their owner.
      if (other->owner == hwnd && other->thread == GetCurrentThreadId()) owned.push_back(other_hwnd);
    }
  }
  for (HWND o : owned) destroy_window(o);
  // Children skip destroy_window, since the area of the whole tree is exposed once at the end.
  for (HWND c : children) destroy_tree(c);
  call_window_proc(hwnd, WM_DESTROY, 0, 0);
  std::shared_ptr<Window> removed;
  {
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    auto it = ws.windows.find(hwnd);
    if (it == ws.windows.end()) return;
    // Keeps the object alive after the erase, for the font below.
    removed = it->second;
    unlink_locked(*removed);
    ws.windows.erase(it);
  }
  remove_window_timers(hwnd, thread);
  if (removed->dialog && removed->dialog->font) DeleteObject(removed->dialog->font);
}

// Hides the window (uncovering what is below), then destroys it and what it owns.
bool destroy_window(HWND window) {
  before_window_goes(window);
  RECT area;
  bool was_visible;
  bool top_level;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(window);
    if (!w) return false;
    if (w->destroying) return true;  // called again from its own WM_DESTROY
    was_visible = visible_chain(*w);
    top_level = !w->parent;
    area = window_screen_rect(*w);
    w->style &= ~WS_VISIBLE;  // hidden first, so nothing draws it again
  }
  destroy_tree(window);
  if (was_visible) expose(area, window);
  if (top_level) {
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    // Chosen after the window has left the lists, so it can't be picked again.
    if (!ws.active) ws.active = next_active(nullptr);
  }
  return true;
}

}  // namespace
}  // namespace plat::gui

using namespace plat::gui;

BOOL DestroyWindow(HWND window) {
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  return destroy_window(window) ? TRUE : FALSE;
}
