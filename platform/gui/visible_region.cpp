// Clipping a window's drawing to the part of it that is not covered.
#include "visible_region.h"

#include "screen_surface.h"
#include "window_system.h"

namespace plat::gui {
namespace {

// Removes the visible windows in front of `hwnd` among its siblings.
void subtract_front_siblings(const Window& w, Region& region) {
  for (HWND sibling : siblings(w)) {
    if (sibling == w.hwnd) return;
    Window* s = find_window(sibling);
    if (s && (s->style & WS_VISIBLE)) region.subtract(window_screen_rect(*s));
  }
}

}  // namespace

bool window_region(HWND hwnd, bool client, POINT* origin, Region* region) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(hwnd);
  if (!w) return false;
  RECT area = client ? client_screen_rect(*w) : window_screen_rect(*w);
  *origin = POINT{area.left, area.top};
  *region = Region();
  if (!visible_chain(*w)) return true;
  Region visible(rect_intersect(area, screen_surface()->bounds()));
  for (HWND child : w->children) {
    Window* c = find_window(child);
    if (c && (c->style & WS_VISIBLE)) visible.subtract(window_screen_rect(*c));
  }
  for (const Window* p = w; p; p = find_window(p->parent)) {
    subtract_front_siblings(*p, visible);
    if (Window* parent = find_window(p->parent)) visible.intersect(client_screen_rect(*parent));
  }
  *region = std::move(visible);
  return true;
}

}  // namespace plat::gui
