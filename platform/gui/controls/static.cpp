// The static control: its text, left-aligned (or centred, or right-aligned) and wrapped at
// words, on the colours its parent gives it. Borders and edges are the frame's.
#include "control_paint.h"
#include "controls.h"
#include "platform/sys/gui.h"

namespace plat::gui::controls {
namespace {

// Paints a static control and passes other messages on to DefWindowProcW. A change of text, font
// or enabled state goes through the default handling first and then invalidates the window, so
// that WM_PAINT draws from the new state. paint asks control_colours for the background brush,
// fills the client area with it and draws the window's text on top.
constexpr int kTextInset = 2;

UINT text_format(DWORD style) {
  struct Alignment {
    DWORD type;
    UINT format;
  };
  static const Alignment kAlignments[] = {{SS_LEFT, DT_LEFT}, {SS_CENTER, DT_CENTER}, {SS_RIGHT, DT_RIGHT}};
  UINT format = DT_LEFT;
  for (const Alignment& a : kAlignments) {
    // A type that is not in the table keeps DT_LEFT.
    if ((style & SS_TYPEMASK) == a.type) format = a.format;
  }
  format |= DT_WORDBREAK | DT_EXPANDTABS;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  return format;
}

void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(hwnd, &r);
  HBRUSH background = control_colours(hwnd, dc, WM_CTLCOLORSTATIC);
  if (background) FillRect(dc, &r, background);
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  // Comes after control_colours, since the handling of WM_CTLCOLORSTATIC can set a text colour of
  // its own.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ previous = SelectObject(dc, control_font(hwnd));
  SetBkMode(dc, TRANSPARENT);
  std::u16string text = window_text(hwnd);
  RECT area{r.left + kTextInset, r.top + kTextInset / 2, r.right - kTextInset, r.bottom};
  if (style & SS_CENTERIMAGE) {
    // Measured on a copy because DT_CALCRECT changes the rectangle. With 40 pixels of room and a
    // height of 16, top moves down by 12; taller text starts at the top.
    RECT measure = area;
    int height = DrawTextW(dc, text.c_str(), -1, &measure, text_format(style) | DT_CALCRECT);
    if (height < area.bottom - area.top) area.top += (area.bottom - area.top - height) / 2;
  }
  DrawTextW(dc, text.c_str(), -1, &area, text_format(style));
  SelectObject(dc, previous);
  EndPaint(hwnd, &ps);
}

LRESULT static_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painting fills the whole control
    case WM_SETTEXT:
    case WM_SETFONT:
    case WM_ENABLE: {
      LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return message == WM_SETTEXT ? result : 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

WNDPROC static_window_proc() { return static_proc; }

}  // namespace plat::gui::controls
