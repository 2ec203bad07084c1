// The default handling of messages a window procedure passes on.
#include <algorithm>

#include "platform/controls.h"
#include "platform/core.h"
#include "window_system.h"

using namespace plat::gui;

namespace {

// Gives the standard answer to messages that a window procedure does not handle itself. Text, font
// and icons live in the Window record, which is read or changed under windows().mutex; painting,
// sending and invalidating come after that lock is released, on values copied out. Messages
// without a case return 0.
LRESULT erase_background(HWND hwnd, HDC dc) {
  HBRUSH brush;
  RECT client;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(hwnd);
    if (!w) return 0;
    brush = w->window_class->info.hbrBackground;
    client = client_rect(*w);
  }
  // 0 tells the sender that the background was not erased.
  if (!brush) return 0;
  FillRect(dc, &client, brush);
  return 1;
}

LRESULT set_text(HWND hwnd, LPCWSTR text) {
  bool captioned;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(hwnd);
    if (!w) return FALSE;
    w->text = text ? text : u"";
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
    // border alone is no caption.
    captioned = (w->style & WS_CAPTION) == WS_CAPTION;
  }
  if (captioned) paint_frame(hwnd);
  return TRUE;
}

LRESULT get_text(HWND hwnd, WPARAM capacity, LPWSTR out) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(hwnd);
  if (!w || !out || capacity == 0) return 0;
  // capacity counts the terminator: 5 for a text of 6 units copies 4 and returns 4. The test for 0
  // above keeps the subtraction from wrapping.
  size_t n = std::min<size_t>(w->text.size(), capacity - 1);
  std::copy_n(w->text.data(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// WM_SETICON and WM_GETICON: the window keeps a small and a big icon.
LRESULT window_icon(HWND hwnd, WPARAM which, HICON icon, bool set) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(hwnd);
  // which is ICON_SMALL (0) or ICON_BIG (1) and indexes the icons directly.
  if (!w || which > 1) return 0;
  HICON previous = w->icons[which];
  if (set) w->icons[which] = icon;
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT control_colours(WPARAM dc, int background) {
  SetTextColor(reinterpret_cast<HDC>(dc), GetSysColor(COLOR_WINDOWTEXT));
  // The same colour as the returned brush, so that opaque text blends into the background.
  SetBkColor(reinterpret_cast<HDC>(dc), GetSysColor(background));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

}  // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Even with nothing to draw the pair is needed: it validates the update region, and without
      // that WM_PAINT would keep coming.
      if (BeginPaint(window, &paint)) EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return erase_background(window, reinterpret_cast<HDC>(wParam));
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits for itself: 0xF063 still counts as SC_CLOSE (0xF060).
      // Sending WM_CLOSE lets the window's own procedure refuse.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETTEXT:
      return set_text(window, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
      return get_text(window, wParam, reinterpret_cast<LPWSTR>(lParam));
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(windows().mutex);
      Window* w = find_window(window);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_SETFONT: {
      {
        std::lock_guard lock(windows().mutex);
        Window* w = find_window(window);
        if (!w) return 0;
        w->font = reinterpret_cast<HFONT>(wParam);
      }
      // lParam says whether the sender wants a redraw.
      if (lParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard lock(windows().mutex);
      Window* w = find_window(window);
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_SETICON:
      return window_icon(window, wParam, reinterpret_cast<HICON>(lParam), true);
    case WM_GETICON:
      return window_icon(window, wParam, nullptr, false);
    case WM_CTLCOLOREDIT:
      return control_colours(wParam, COLOR_WINDOW);
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return control_colours(wParam, COLOR_BTNFACE);
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}
