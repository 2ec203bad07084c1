// State that a system class keeps for each of its windows; it goes with the window (also on
// plat::gui::reset()).
#pragma once

#include <memory>

#include "window_system.h"

namespace plat::gui {

// The window's state of type T, made on first use; null for a window that is gone.
template <class T>
std::shared_ptr<T> window_extension(HWND hwnd) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(hwnd);
  if (!w) return nullptr;
  if (!w->extension) w->extension = std::make_shared<T>();
  return std::static_pointer_cast<T>(w->extension);
}

}  // namespace plat::gui
