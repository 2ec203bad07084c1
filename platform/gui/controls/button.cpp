// The push button: its face, the pressed look while the pen is on it, and BN_CLICKED to the
// parent when the pen is lifted inside it.
#include <algorithm>

#include "control_paint.h"
#include "controls.h"
#include "extension.h"
#include "platform/sys/gui.h"

namespace plat::gui::controls {
namespace {

// Runs a push button from a ButtonState attached to its window. Pen messages set `tracking` and go
// through set_pushed, which repaints at once when the look changes, and paint draws purely from
// that state and the window's style, text and font. A click reaches the parent only when a press
// that began on the button ends inside it, or through BM_CLICK; BM_SETSTATE changes the look
// alone.
constexpr int kTextInset = 4;

struct ButtonState {
  bool tracking = false;  // the pen went down on the button and is still down
  bool pushed = false;    // drawn pressed
};

bool inside(HWND hwnd, LPARAM point) {
  RECT client;
  GetClientRect(hwnd, &client);
  // The halves are read as signed, since the pen can be dragged off to the left or above: 0xFFFB
  // must become -5, not 65531.
  POINT p{static_cast<SHORT>(LOWORD(point)), static_cast<SHORT>(HIWORD(point))};
  return PtInRect(&client, p);
}

void set_pushed(HWND hwnd, ButtonState& s, bool pushed) {
  // WM_MOUSEMOVE calls this for each move while tracking, so an unchanged state must not cause a
  // repaint.
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

void notify_click(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // SendMessageW returns only after the parent has handled the command, so the parent's handler
  // runs inside the button's own message.
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

void draw_label(HDC dc, const std::u16string& text, RECT area) {
  RECT measure = area;
  int height = DrawTextW(dc, text.c_str(), -1, &measure, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  // DT_VCENTER works only for single lines, so wrapped text is measured first and centred by hand:
  // 16 pixels of text in a 40 pixel area start 12 down. Text taller than the area starts at its
  // top.
  int top = area.top + std::max(0, static_cast<int>(area.bottom - area.top) - height) / 2;
  RECT place{area.left, top, area.right, area.bottom};
  DrawTextW(dc, text.c_str(), -1, &place, DT_CENTER | DT_WORDBREAK);
}

void paint(HWND hwnd, const ButtonState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(hwnd, &r);
  bool enabled = IsWindowEnabled(hwnd);
  bool is_default = (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  fill_colour(dc, r, s.pushed ? COLOR_BTNSHADOW : COLOR_BTNFACE);
  frame_colour(dc, r, COLOR_WINDOWFRAME);
  RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (is_default) {
    frame_colour(dc, in, COLOR_WINDOWFRAME);
    InflateRect(&in, -1, -1);
  }
  // A pressed face has no bevel, so its label area stays 2 pixels larger on each side.
  if (!s.pushed) in = bevel(dc, in, 2, false);
  std::u16string text = window_text(hwnd);
  HGDIOBJ previous = SelectObject(dc, control_font(hwnd));
  SetBkMode(dc, TRANSPARENT);
  RECT label{in.left + kTextInset, in.top + kTextInset, in.right - kTextInset, in.bottom - kTextInset};
  if (!enabled) {
    // Embossed grey: a light copy one pixel down and right, then the grey text.
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT shadow = label;
    OffsetRect(&shadow, 1, 1);
    draw_label(dc, text, shadow);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(dc, GetSysColor(s.pushed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  }
  if (s.pushed) OffsetRect(&label, 1, 1);
  draw_label(dc, text, label);
  SelectObject(dc, previous);
  EndPaint(hwnd, &ps);
}

LRESULT button_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto state = window_extension<ButtonState>(hwnd);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  ButtonState& s = *state;
  switch (message) {
    case WM_PAINT:
      paint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the face covers everything
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(hwnd)) return 0;
      s.tracking = true;
      set_pushed(hwnd, s, true);
      return 0;
    case WM_MOUSEMOVE:
      // Sliding off the button releases the look but keeps tracking, so sliding back presses it
      // again.
      if (s.tracking) set_pushed(hwnd, s, inside(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP: {
      bool click = s.tracking && inside(hwnd, lParam) && IsWindowEnabled(hwnd);
      // The state is reset and redrawn before the parent is told, so its handler already finds the
      // button released.
      s.tracking = false;
      set_pushed(hwnd, s, false);
      if (click) notify_click(hwnd);
      return 0;
    }
    case WM_ENABLE:
      // Disabling in mid-press drops the press, so lifting the pen later is no click. Enabling
      // leaves the look as it was.
      if (!wParam) s.tracking = false;
      s.pushed = s.pushed && wParam;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the new text first; the repaint then reads it back through
      // window_text.
      LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case WM_SETFONT:
      DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case BM_GETSTATE:
      return s.pushed ? BST_PUSHED : 0;
    case BM_SETSTATE:
      set_pushed(hwnd, s, wParam != 0);
      return 0;
    case BM_CLICK:
      if (IsWindowEnabled(hwnd)) notify_click(hwnd);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

WNDPROC button_window_proc() { return button_proc; }

}  // namespace plat::gui::controls
