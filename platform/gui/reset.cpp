// Resetting the window system (tests) and looking into it.
#include <algorithm>

#include "dc.h"
#include "message_queue.h"
#include "platform/sys/gui.h"
#include "platform/sys/screen.h"
#include "window_system.h"

namespace plat::gui {

// Returns the window system to an empty state and offers snapshots of it. Windows go first, under
// their lock; input, queues, DCs, objects and the screen follow after it is released. The query
// functions take the same lock and return copies or counts.
void reset() {
  {
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    ws.windows.clear();
    ws.top_level.clear();
    // System classes survive, so they need no new registration after a reset.
    std::erase_if(ws.classes, [](const std::shared_ptr<WindowClass>& c) { return !c->system; });
    ws.active = ws.focus = ws.capture = nullptr;
  }
  reset_input();
  close_all_queues();
  dcs::reset();
  objects::reset();
  screen().clear(0);
  // Clearing marks the whole screen as changed; taking the list discards that mark.
  screen().take_changed();
}

std::u16string window_text(HWND window) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(window);
  return w ? w->text : std::u16string();
}

std::vector<HWND> top_level_windows() {
  std::lock_guard lock(windows().mutex);
  return windows().top_level;
}

// Invalid windows that are hidden, or sit under a hidden parent, do not count, since they cannot
// finish painting until shown.
bool paints_done() {
  auto& ws = windows();
  std::lock_guard lock(ws.mutex);
  for (auto& [hwnd, w] : ws.windows)
    if ((w->has_update || w->painting > 0) && visible_chain(*w)) return false;
  return true;
}

Counts counts() {
  size_t window_count;
  {
    std::lock_guard lock(windows().mutex);
    window_count = windows().windows.size();
  }
  // The three numbers are read one after another, not as one atomic snapshot.
  return Counts{window_count, dcs::count(), objects::count()};
}

}  // namespace plat::gui
