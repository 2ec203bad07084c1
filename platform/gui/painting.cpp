// Update rectangles, WM_PAINT and WM_ERASEBKGND, and uncovering screen areas.
#include "dc.h"
#include "platform/core.h"
#include "raster.h"
#include "screen_surface.h"
#include "window_system.h"

namespace plat::gui {
namespace {

// Tracks which part of each window needs repainting and carries it through to the paint messages.
// Areas are marked under the windows lock, while the threads to wake are gathered in a list and
// woken after it is released. UpdateWindow sends WM_PAINT directly when something is pending.
// BeginPaint takes the pending rectangle and clears it, and EndPaint closes the bracket that
// BeginPaint opened. Frames and bare desktop are drawn by expose and show_tree themselves, also
// outside the lock.
constexpr Pixel kDesktopColour = 0x000000;

}  // namespace

// Repairs a screen area that a window no longer covers. Client parts are invalidated, frames are
// queued for painting, and what no visible top-level window covers is filled with the desktop
// colour. The window `gone` and its descendants are treated as absent.
void expose(const RECT& area, HWND gone) {
  std::vector<HWND> frames;
  std::vector<DWORD> wake;
  auto screen = screen_surface();
  Region desktop(rect_intersect(area, screen->bounds()));
  {
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    for (HWND top : ws.top_level) {
      Window* t = find_window(top);
      if (!t || top == gone || !(t->style & WS_VISIBLE)) continue;
      std::vector<HWND> tree;
      collect_tree(top, tree);
      for (HWND hwnd : tree) {
        Window* w = find_window(hwnd);
        if (hwnd == gone || is_descendant(hwnd, gone) || !visible_chain(*w)) continue;
        RECT whole = rect_intersect(window_screen_rect(*w), area);
        if (rect_empty(whole)) continue;
        RECT client = client_screen_rect(*w);
        RECT uncovered = rect_intersect(client, area);
        if (!rect_empty(uncovered)) {
          // Update rectangles are in client coordinates. With the client area starting at x = 100,
          // an uncovered span of 120 to 150 becomes 20 to 50.
          RECT local = rect_offset(uncovered, -client.left, -client.top);
          invalidate_locked(*w, &local, true, wake);
        }
        // If the client part is smaller than the whole part, some of the frame lies in the area
        // too and must be redrawn.
        if (uncovered.left != whole.left || uncovered.top != whole.top ||
            uncovered.right != whole.right || uncovered.bottom != whole.bottom) {
          frames.push_back(hwnd);
        }
      }
      // The whole window is cut out, frame included, so the final fill cannot paint over it.
      desktop.subtract(window_screen_rect(*t));
    }
  }
  wake_threads(wake);
  if (!desktop.empty()) {
    Target target{screen, POINT{0, 0}, desktop};
    fill_area(target, desktop.bounds(), kDesktopColour);
  }
  for (HWND hwnd : frames) paint_frame(hwnd);
}

void show_tree(HWND hwnd) {
  std::vector<HWND> shown;
  std::vector<DWORD> wake;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(hwnd);
    // With a hidden ancestor nothing would appear on the screen, so nothing is marked.
    if (!w || !visible_chain(*w)) return;
    std::vector<HWND> tree;
    collect_tree(hwnd, tree);
    for (HWND t : tree) {
      Window* tw = find_window(t);
      if (!visible_chain(*tw)) continue;
      invalidate_locked(*tw, nullptr, true, wake);
      shown.push_back(t);
    }
  }
  wake_threads(wake);
  // Only windows found visible under the lock get a frame; their client areas follow later through
  // WM_PAINT.
  for (HWND t : shown) paint_frame(t);
}

}  // namespace plat::gui

using namespace plat::gui;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  std::vector<DWORD> wake;
  {
    std::lock_guard lock(windows().mutex);
    if (!window) {
      // A null window marks every window as fully invalid, and `rect` is ignored.
      for (auto& [hwnd, w] : windows().windows) invalidate_locked(*w, nullptr, erase, wake);
    } else {
      Window* w = find_window(window);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      invalidate_locked(*w, rect, erase, wake);
    }
  }
  wake_threads(wake);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!w->has_update) return TRUE;
  Region left(w->update);
  if (rect) {
    left.subtract(*rect);
  } else {
    left = Region();
  }
  w->has_update = !left.empty();
  // Only one rectangle is kept, so the rest is widened to its bounds. From 0,0,100,100, validating
  // the top 40 rows leaves 0,40,100,100, but validating a hole in the middle leaves the full
  // rectangle pending.
  w->update = left.bounds();
  if (!w->has_update) w->erase = false;
  return TRUE;
}

// Reads the pending rectangle without clearing it, so it has to be asked before BeginPaint, which
// empties it.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(window);
  if (!w) return FALSE;
  if (rect) *rect = w->has_update ? w->update : RECT{0, 0, 0, 0};
  return w->has_update;
}

BOOL UpdateWindow(HWND window) {
  bool paint;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(window);
    if (!w) return FALSE;
    paint = w->has_update && visible_chain(*w);
  }
  // Sent after the lock is released, because a handler that calls BeginPaint takes the same mutex.
  if (paint) SendMessageW(window, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  RECT update{0, 0, 0, 0};
  RECT on_screen{0, 0, 0, 0};
  bool erase;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (w->has_update) update = w->update;
    erase = w->erase;
    // The state is cleared before any drawing, so an invalidation that arrives during painting
    // stays pending for another WM_PAINT.
    w->has_update = false;
    w->erase = false;
    // Counts open BeginPaint calls; paints_done treats a visible window as unfinished until
    // EndPaint lowers this again.
    ++w->painting;
    RECT client = client_screen_rect(*w);
    // The DC is given its limit in screen coordinates, while rcPaint stays in client coordinates.
    on_screen = rect_offset(update, client.left, client.top);
  }
  HDC dc = create_window_dc(DeviceContext::Kind::Client, window, &on_screen);
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = update;
  // A zero answer means the handler did not erase, so fErase tells the painter to do it.
  if (erase) paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  ReleaseDC(window, paint->hdc);
  std::lock_guard lock(windows().mutex);
  // The window may have been destroyed while painting, so a failed lookup is accepted and the call
  // still succeeds.
  if (Window* w = find_window(window); w && w->painting > 0) --w->painting;
  return TRUE;
}
