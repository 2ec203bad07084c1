// Window frames drawn by the system: border, client edge, caption with the title, close box.
#include "platform/controls.h"
#include "platform/core.h"
#include "window_system.h"

namespace plat::gui {
namespace {

// Works out how much of a window the system-drawn frame takes up, and paints it. frame_insets
// turns style bits into edge widths; close_box and ok_box place the caption buttons from those
// insets; paint_frame draws border, caption, buttons and inner edges from the outside in.
// Rectangles are relative to the window's top left corner, not the client area. paint_frame copies
// the window's state under the window lock and draws only after releasing it.
constexpr int kBorder = 1;
constexpr int kClientEdge = 2;
constexpr int kStaticEdge = 1;
constexpr int kCloseBoxMargin = 3;
constexpr int kCaptionTextIndent = 4;
constexpr LONG kCaptionFontHeight = -15;
constexpr int kOkBoxWidth = 34;

void fill(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

// Four strips of `width` just inside `outer`; returns what is left inside them.
RECT fill_edge(HDC dc, const RECT& outer, int width, int colour) {
  // Top and bottom strips span the full width and side strips the full height, so each corner is
  // filled twice with the same colour. A 100 by 50 rectangle with width 2 leaves {2, 2, 98, 48}.
  if (width <= 0) return outer;
  fill(dc, RECT{outer.left, outer.top, outer.right, outer.top + width}, colour);
  fill(dc, RECT{outer.left, outer.bottom - width, outer.right, outer.bottom}, colour);
  fill(dc, RECT{outer.left, outer.top, outer.left + width, outer.bottom}, colour);
  fill(dc, RECT{outer.right - width, outer.top, outer.right, outer.bottom}, colour);
  return RECT{outer.left + width, outer.top + width, outer.right - width, outer.bottom - width};
}

void draw_close_box(HDC dc, const RECT& box) {
  fill(dc, box, COLOR_BTNFACE);
  COLORREF ink = GetSysColor(COLOR_BTNTEXT);
  int size = box.right - box.left;
  // The box is taken to be square: one size serves both axes. With size 20 the inset is 5, so i
  // runs from 5 to 14 and the two mirrored diagonals stay clear of the edges.
  int inset = size / 4;
  for (int i = inset; i < size - inset; ++i) {
    for (int thick = 0; thick < 2; ++thick) {
      SetPixel(dc, box.left + i + thick, box.top + i, ink);
      SetPixel(dc, box.right - 1 - i - thick, box.top + i, ink);
    }
  }
}

// The OK button of the caption: a raised box with "OK".
void draw_ok_box(HDC dc, const RECT& box, HFONT font) {
  fill(dc, box, COLOR_BTNFACE);
  fill_edge(dc, box, kBorder, COLOR_BTNSHADOW);
  // The font belongs to the caller and must be out of the DC again before the caller deletes it.
  HGDIOBJ previous = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT text = box;
  DrawTextW(dc, u"OK", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, previous);
}

}  // namespace

FrameInsets frame_insets(DWORD style, DWORD ex_style) {
  FrameInsets f;
  int edge = 0;
  // The widths add up: a border plus a client edge gives 3 pixels on each side.
  if (style & (WS_BORDER | WS_DLGFRAME) || ex_style & WS_EX_DLGMODALFRAME) edge += kBorder;
  if (ex_style & WS_EX_CLIENTEDGE) edge += kClientEdge;
  if (ex_style & WS_EX_STATICEDGE) edge += kStaticEdge;
  f.left = f.top = f.right = f.bottom = edge;
  // WS_CAPTION consists of the WS_BORDER and WS_DLGFRAME bits, so both must be set. A plain
  // nonzero test would give a caption to a window that has only a border.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    f.caption = kCaptionHeight;
    f.top += kCaptionHeight;
  }
  return f;
}

RECT close_box(const Window& w) {
  FrameInsets f = frame_insets(w.style, w.ex_style);
  // An empty rectangle means there is no box; callers test for it with rect_empty.
  if (!f.caption || !(w.style & WS_SYSMENU)) return RECT{0, 0, 0, 0};
  int width = w.rect.right - w.rect.left;
  // The client edge lies below the caption, so it does not shift the box. With a border and a
  // client edge f.left is 3, border is 1 and the box starts at row 4.
  int border = f.left - ((w.ex_style & WS_EX_CLIENTEDGE) ? kClientEdge : 0);
  int size = f.caption - 2 * kCloseBoxMargin;
  int top = border + kCloseBoxMargin;
  int right = width - border - kCloseBoxMargin;
  return RECT{right - size, top, right, top + size};
}

RECT ok_box(const Window& w) {
  FrameInsets f = frame_insets(w.style, w.ex_style);
  if (!f.caption || !(w.ex_style & WS_EX_CAPTIONOKBTN)) return RECT{0, 0, 0, 0};
  int width = w.rect.right - w.rect.left;
  int border = f.left - ((w.ex_style & WS_EX_CLIENTEDGE) ? kClientEdge : 0);
  int size = f.caption - 2 * kCloseBoxMargin;
  int top = border + kCloseBoxMargin;
  RECT close = close_box(w);
  // The OK box sits to the left of the close box, or takes the right end of the caption when there
  // is none.
  int right = rect_empty(close) ? width - border - kCloseBoxMargin : close.left - kCloseBoxMargin;
  return RECT{right - kOkBoxWidth, top, right, top + size};
}

void paint_frame(HWND hwnd) {
  DWORD style, ex_style;
  std::u16string title;
  RECT box, ok;
  int width, height;
  {
    // The Window pointer is used only while the lock is held; everything needed later is copied
    // out.
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(hwnd);
    if (!w || !visible_chain(*w)) return;
    style = w->style;
    ex_style = w->ex_style;
    title = w->frame_title ? *w->frame_title : w->text;
    box = close_box(*w);
    ok = ok_box(*w);
    width = w->rect.right - w->rect.left;
    height = w->rect.bottom - w->rect.top;
  }
  FrameInsets f = frame_insets(style, ex_style);
  if (!f.left && !f.top) return;
  HDC dc = GetWindowDC(hwnd);
  RECT inside = RECT{0, 0, width, height};
  if (style & (WS_BORDER | WS_DLGFRAME) || ex_style & WS_EX_DLGMODALFRAME) {
    inside = fill_edge(dc, inside, kBorder, COLOR_WINDOWFRAME);
  }
  if (f.caption) {
    RECT caption{inside.left, inside.top, inside.right, inside.top + f.caption};
    fill(dc, caption, COLOR_ACTIVECAPTION);
    LOGFONTW spec{};
    spec.lfHeight = kCaptionFontHeight;
    spec.lfWeight = FW_BOLD;
    spec.lfQuality = ANTIALIASED_QUALITY;
    HFONT font = CreateFontIndirectW(&spec);
    HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    int text_right = caption.right;
    // The OK box is tested last because it lies further left when both boxes exist, and the title
    // must end before it.
    if (!rect_empty(box)) text_right = box.left;
    if (!rect_empty(ok)) text_right = ok.left;
    RECT text{caption.left + kCaptionTextIndent, caption.top, text_right - kCaptionTextIndent, caption.bottom};
    DrawTextW(dc, title.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    if (!rect_empty(box)) draw_close_box(dc, box);
    // draw_ok_box reuses the caption font, so the font is deleted only after this call.
    if (!rect_empty(ok)) draw_ok_box(dc, ok, font);
    DeleteObject(font);
    inside.top = caption.bottom;
  }
  // By now inside starts below the caption, so the edges surround only the area beneath it.
  if (ex_style & WS_EX_CLIENTEDGE) inside = fill_edge(dc, inside, kClientEdge, COLOR_BTNSHADOW);
  if (ex_style & WS_EX_STATICEDGE) fill_edge(dc, inside, kStaticEdge, COLOR_BTNSHADOW);
  ReleaseDC(hwnd, dc);
}

}  // namespace plat::gui
