/*
 * Keeps one callback behind its own mutex and runs it on the caller's thread when the window about
 * to go has no other visible top-level window beside it.
 */
#include "last_window.h"

#include <functional>
#include <mutex>

#include "platform/sys/gui.h"
#include "window_system.h"

namespace plat::gui {
namespace {

std::mutex g_hook_mutex;
std::function<void()> g_hook;

// A visible top-level window with no other visible top-level window beside it.
bool is_last_visible_top_level(HWND window) {
  auto& ws = windows();
  std::lock_guard lock(ws.mutex);
  Window* w = find_window(window);
  if (!w || w->parent || w->destroying || !visible_chain(*w)) return false;
  for (HWND other : ws.top_level) {
    Window* o = find_window(other);
    if (other != window && o && !o->destroying && visible_chain(*o)) return false;
  }
  return true;
}

}  // namespace

void set_last_window_hook(std::function<void()> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_hook = std::move(hook);
}

void before_window_goes(HWND window) {
  std::function<void()> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    // The copy lets the hook run with neither mutex held, so it may replace itself or use windows.
    hook = g_hook;
  }
  if (hook && is_last_visible_top_level(window)) hook();
}

}  // namespace plat::gui
