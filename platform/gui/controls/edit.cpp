// The edit control: multi-line text that wraps at words (or scrolls sideways with
// ES_AUTOHSCROLL), the EM_* messages, scrolling to the caret, a vertical scroll bar with
// WS_VSCROLL, and a caption with the name it was created with when it has WS_CAPTION.
#include <algorithm>
#include <memory>
#include <string>

#include "control_paint.h"
#include "controls.h"
#include "edit_model.h"
#include "extension.h"
#include "font_engine.h"
#include "visible_region.h"

namespace plat::gui::controls {
namespace {

// Drives an edit control by passing window messages to an EditModel, which holds the text,
// selection, lines and scroll position, and by drawing what the model reports. Handlers that
// depend on lines call ensure_layout first, since a font or width change makes the old lines
// stale. Edits go through replace_selection, which changes the model, copies the change into the
// window's own text and then repaints: text added at the end takes a cheaper path that moves
// pixels already on screen. The scroll bar is painted and dragged here as well, inside the client
// area.
constexpr int kMargin = 3;
constexpr int kTabColumns = 8;
constexpr int kMinimumThumb = 20;
// Handed to the model when EM_LIMITTEXT carries 0, which asks for no particular limit.
constexpr size_t kNoLimit = 0x7FFFFFFE;

// `font` and `width` record what the model's present lines were laid out for; ensure_layout
// compares against them. `laid_out` forces the first layout, when those two hold no real values
// yet.
struct EditState {
  EditModel model;
  bool laid_out = false;
  LOGFONTW font{};
  int width = -1;
  int line_height = 1;
  bool dragging_thumb = false;
  int drag_grip = 0;  // pen offset from the thumb's top
};

struct Geometry {
  RECT text{};  // where lines are drawn
  RECT bar{};   // the scroll bar; empty without WS_VSCROLL
  size_t visible = 1;
};

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

Geometry geometry(HWND hwnd, const EditState& s) {
  Geometry g;
  RECT client;
  GetClientRect(hwnd, &client);
  g.text = RECT{client.left + kMargin, client.top + 1, client.right - kMargin, client.bottom};
  if (style_of(hwnd) & WS_VSCROLL) {
    int width = GetSystemMetrics(SM_CXVSCROLL);
    g.bar = RECT{client.right - width, client.top, client.right, client.bottom};
    // One pixel is left free between the text and the bar.
    g.text.right = g.bar.left - 1;
  }
  int height = std::max<int>(0, g.text.bottom - g.text.top);
  // Counts whole lines only: 50 pixels at a line height of 16 give 3. It is at least 1, so that
  // paging always moves and a tiny window still has a line to scroll to.
  g.visible = std::max<size_t>(1, static_cast<size_t>(height / std::max(1, s.line_height)));
  return g;
}

// The last paragraph measured is kept: text added at the end lays out the paragraph it went
// into again, which is most often the one measured the time before.
EditModel::Measure measure_with(const LOGFONTW& font) {
  struct Last {
    std::u16string paragraph;
    std::vector<int> advances;
  };
  // Held by shared pointer so that copies of the returned function use one cache. ensure_layout
  // makes a new function for each layout, so cached widths never outlive the font they were
  // measured with.
  auto last = std::make_shared<Last>();
  return [font, last](std::u16string_view paragraph) {
    if (!last->advances.empty() && paragraph == last->paragraph) return last->advances;
    text::Run run(font, paragraph);
    std::vector<int> advances = run.advances();
    // A tab is given a fixed width wherever it stands in the line: with an average width of 7 it
    // takes 56 pixels.
    int tab = std::max(1, run.metrics().average_width) * kTabColumns;
    for (size_t i = 0; i < paragraph.size(); ++i) {
      if (paragraph[i] == u'\t') advances[i] = tab;
    }
    last->paragraph.assign(paragraph);
    last->advances = advances;
    return advances;
  };
}

// Lays the text out again when the font or the width changed.
void ensure_layout(HWND hwnd, EditState& s) {
  LOGFONTW font = font_spec(control_font(hwnd));
  // The fonts are compared byte by byte, so even a difference behind the end of the face name
  // counts as a new font. That costs one more layout and nothing else.
  bool same_font = s.laid_out && std::equal(reinterpret_cast<const char*>(&font), reinterpret_cast<const char*>(&font + 1),
                                            reinterpret_cast<const char*>(&s.font));
  // Must come before geometry(), which divides by the line height to find how many lines fit.
  if (!same_font) s.line_height = std::max(1, text::Run(font, u"").metrics().height);
  Geometry g = geometry(hwnd, s);
  int width = static_cast<int>(g.text.right - g.text.left);
  if (same_font && width == s.width) return;
  s.font = font;
  s.width = width;
  s.laid_out = true;
  DWORD style = style_of(hwnd);
  bool multiline = (style & ES_MULTILINE) != 0;
  // Lines wrap only in a multi-line control without ES_AUTOHSCROLL; in the other cases long lines
  // scroll sideways.
  s.model.configure(measure_with(font), multiline, multiline && !(style & ES_AUTOHSCROLL), width);
}

// The window's text follows the model (it is what GetWindowTextW and the scripts read).
void mirror_replace(HWND hwnd, const EditState& s, size_t at, size_t removed, std::u16string_view inserted) {
  std::lock_guard lock(windows().mutex);
  if (Window* w = find_window(hwnd)) {
    // Testing `at` first keeps the subtraction from wrapping below zero, and comparing with the
    // remainder avoids the sum at + removed. If the window's text no longer fits the edit, it is
    // copied whole from the model instead.
    if (at <= w->text.size() && removed <= w->text.size() - at) {
      w->text.replace(at, removed, inserted);
    } else {
      w->text = s.model.text();
    }
  }
}

void mirror_all(HWND hwnd, const EditState& s) {
  std::lock_guard lock(windows().mutex);
  if (Window* w = find_window(hwnd)) w->text = s.model.text();
}

size_t max_first_line(const EditState& s, const Geometry& g) {
  size_t lines = s.model.line_count();
  return lines > g.visible ? lines - g.visible : 0;
}

void scroll_to(HWND hwnd, EditState& s, long line) {
  Geometry g = geometry(hwnd, s);
  // `line` is signed because paging up near the top asks for a negative line, which becomes 0
  // here. The caret stays where it is.
  size_t target = static_cast<size_t>(std::clamp<long>(line, 0, static_cast<long>(max_first_line(s, g))));
  if (target == s.model.first_line()) return;
  s.model.set_first_line(target);
  InvalidateRect(hwnd, nullptr, FALSE);
}

RECT thumb_of(const EditState& s, const Geometry& g) {
  int track = g.bar.bottom - g.bar.top;
  size_t lines = s.model.line_count();
  // When everything fits, the thumb fills the bar. Returning here also keeps `range` below from
  // being 0.
  if (lines <= g.visible) return g.bar;
  int height = std::max(kMinimumThumb, static_cast<int>(track * static_cast<int64_t>(g.visible) / lines));
  height = std::min(height, track);
  size_t range = max_first_line(s, g);
  int top = g.bar.top + static_cast<int>((track - height) * static_cast<int64_t>(s.model.first_line()) / range);
  return RECT{g.bar.left, top, g.bar.right, top + height};
}

void paint_bar(HDC dc, const EditState& s, const Geometry& g) {
  fill_colour(dc, g.bar, COLOR_SCROLLBAR);
  RECT thumb = thumb_of(s, g);
  fill_colour(dc, thumb, COLOR_BTNFACE);
  frame_colour(dc, thumb, COLOR_BTNSHADOW);
  bevel(dc, RECT{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1}, 1, false);
}

void paint(HWND hwnd, EditState& s) {
  ensure_layout(hwnd, s);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  Geometry g = geometry(hwnd, s);
  HBRUSH background = control_colours(hwnd, dc, WM_CTLCOLOREDIT);
  RECT paper = client;
  // The background stops at the bar, which paint_bar covers by itself at the end.
  if (style_of(hwnd) & WS_VSCROLL) paper.right = g.bar.left;
  if (background) FillRect(dc, &paper, background);
  // Has to follow control_colours, which sets the text colour too and would undo the grey.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ previous = SelectObject(dc, control_font(hwnd));
  SetBkMode(dc, TRANSPARENT);
  const std::u16string& text = s.model.text();
  size_t first = s.model.first_line();
  // One line more than fits is drawn, so that a partly visible line at the bottom is not left
  // blank.
  size_t last = std::min(s.model.line_count(), first + g.visible + 1);
  for (size_t i = first; i < last; ++i) {
    const EditLine& l = s.model.line(i);
    int top = g.text.top + static_cast<int>(i - first) * s.line_height;
    if (l.end == l.begin) continue;
    if (top >= ps.rcPaint.bottom || top + s.line_height <= ps.rcPaint.top) continue;  // not to be painted
    // A line scrolled sideways is drawn from its first unit inside the text area.
    size_t from = s.model.x_offset() ? s.model.position_in_line(i, s.model.x_offset()) : l.begin;
    int x = s.model.x_offset() ? s.model.x_of(from) - s.model.x_offset() : 0;
    RECT place{g.text.left + x, top, g.text.right, std::min<LONG>(top + s.line_height, g.text.bottom)};
    DrawTextW(dc, text.data() + from, static_cast<int>(l.end - from), &place,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
  }
  SelectObject(dc, previous);
  if (style_of(hwnd) & WS_VSCROLL) paint_bar(dc, s, g);
  EndPaint(hwnd, &ps);
}

void changed(HWND hwnd, EditState& s, bool scroll) {
  if (scroll) {
    Geometry g = geometry(hwnd, s);
    s.model.scroll_to_caret(g.visible, g.text.right - g.text.left);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

// True when every pixel of the client area is the window's own (nothing covers it) and
// nothing waits to be painted, so that what is shown can be moved instead of drawn again.
bool shown_whole(HWND hwnd) {
  RECT pending;
  // With an update pending, the pixels on screen may be out of date, and moving them would carry
  // old content along.
  if (GetUpdateRect(hwnd, &pending, FALSE)) return false;
  POINT origin{};
  Region region;
  if (!window_region(hwnd, true, &origin, &region)) return false;
  RECT client;
  GetClientRect(hwnd, &client);
  int64_t shown = 0;  // the region's rectangles do not overlap
  for (const RECT& r : region.rects()) shown += int64_t{r.right - r.left} * (r.bottom - r.top);
  // Compares areas: a 200 by 100 client area needs 20000 shown pixels, so a 50 by 50 window over
  // it leaves 17500 and the answer is false.
  return shown == int64_t{client.right - client.left} * (client.bottom - client.top);
}

// After text was added at the end: the lines above the one it went into are as they were, so
// only that line and the ones below it are drawn again; when the view scrolled down, the
// lines still in view move up on the screen first (as a scrolled window's pixels do).
void appended(HWND hwnd, EditState& s, size_t changed_line, size_t first_before, int x_offset_before) {
  Geometry g = geometry(hwnd, s);
  s.model.scroll_to_caret(g.visible, g.text.right - g.text.left);
  size_t first = s.model.first_line();
  // Moving pixels only works for a view that stayed or went down. If it went up or sideways, or
  // the change began above the old view, lines on screen may differ anywhere and all is redrawn.
  if (first < first_before || s.model.x_offset() != x_offset_before || changed_line < first_before) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  RECT client;
  GetClientRect(hwnd, &client);
  RECT paper = client;
  if (style_of(hwnd) & WS_VSCROLL) paper.right = g.bar.left;
  const int moved = static_cast<int>(first - first_before) * s.line_height;
  const int height = static_cast<int>(g.text.bottom - g.text.top);
  int redraw_from = static_cast<int>(g.text.top) + (changed_line > first ? static_cast<int>(changed_line - first) : 0) *
                                                       s.line_height;
  if (moved > 0) {
    // Moving by the full height or more leaves no old line in view, so there is nothing to reuse.
    if (moved >= height || !shown_whole(hwnd)) {
      InvalidateRect(hwnd, nullptr, FALSE);
      return;
    }
    HDC dc = GetDC(hwnd);
    // Source and destination overlap on one surface; BitBlt reads the rows top down here because
    // the source lies below.
    BitBlt(dc, paper.left, g.text.top, paper.right - paper.left, height - moved, dc, paper.left, g.text.top + moved,
           SRCCOPY);
    ReleaseDC(hwnd, dc);
    // The move leaves the bottom `moved` rows with their old pixels, so the redraw must start
    // there at the latest, even if the changed line is further down.
    redraw_from = std::min<int>(redraw_from, static_cast<int>(g.text.bottom) - moved);
  }
  // The bar spans the whole height: drawn now, so that the update stays the new lines
  // (unless a paint that draws it is due anyway).
  RECT pending;
  bool bar_due = GetUpdateRect(hwnd, &pending, FALSE) && rect_contains_rect(pending, g.bar);
  RECT lines{paper.left, std::max<LONG>(client.top, redraw_from), paper.right, client.bottom};
  InvalidateRect(hwnd, &lines, FALSE);
  if ((style_of(hwnd) & WS_VSCROLL) && !bar_due) {
    HDC dc = GetDC(hwnd);
    paint_bar(dc, s, g);
    ReleaseDC(hwnd, dc);
  }
}

void replace_selection(HWND hwnd, EditState& s, std::u16string_view text) {
  // These values describe the text before the edit and must be read before the model changes: the
  // window's text still has the old positions, and appended() compares the view with what was on
  // screen.
  size_t at = s.model.selection_start();
  size_t removed = s.model.selection_end() - at;
  const bool at_end = removed == 0 && at == s.model.text().size();
  const size_t changed_line = s.model.line_of(at);
  const size_t first_before = s.model.first_line();
  const int x_offset_before = s.model.x_offset();
  size_t inserted = s.model.replace_selection(text);
  // The model may take in less than it was given, so only the part it reports as inserted is
  // mirrored.
  mirror_replace(hwnd, s, at, removed, text.substr(0, inserted));
  if (at_end)
    appended(hwnd, s, changed_line, first_before, x_offset_before);
  else
    changed(hwnd, s, true);
}

void pen_down(HWND hwnd, EditState& s, int x, int y) {
  Geometry g = geometry(hwnd, s);
  // A press on the bar returns before SetFocus, so scrolling does not give the control the focus.
  if ((style_of(hwnd) & WS_VSCROLL) && x >= g.bar.left) {
    RECT thumb = thumb_of(s, g);
    if (y >= thumb.top && y < thumb.bottom) {
      s.dragging_thumb = true;
      // Remembering where the thumb was gripped keeps it from jumping to the pen on the first
      // move.
      s.drag_grip = y - thumb.top;
    } else {
      long page = static_cast<long>(g.visible);
      long first = static_cast<long>(s.model.first_line());
      scroll_to(hwnd, s, y < thumb.top ? first - page : first + page);
    }
    return;
  }
  SetFocus(hwnd);
  // A press above the text counts as the first visible row, and one below the last line is held to
  // the last line. The subtraction below needs a model with at least one line.
  long row = std::max(0, y - static_cast<int>(g.text.top)) / s.line_height;
  size_t line = std::min(s.model.line_count() - 1, s.model.first_line() + static_cast<size_t>(row));
  s.model.set_caret(s.model.position_in_line(line, x - g.text.left + s.model.x_offset()));
}

void drag_thumb(HWND hwnd, EditState& s, int y) {
  Geometry g = geometry(hwnd, s);
  RECT thumb = thumb_of(s, g);
  int travel = (g.bar.bottom - g.bar.top) - (thumb.bottom - thumb.top);
  // A thumb that fills the bar has nowhere to go, and `travel` is the divisor below.
  if (travel <= 0) return;
  int top = std::clamp(y - s.drag_grip - static_cast<int>(g.bar.top), 0, travel);
  scroll_to(hwnd, s, static_cast<long>(static_cast<int64_t>(top) * max_first_line(s, g) / travel));
}

LRESULT line_index(const EditState& s, WPARAM wParam) {
  // Going through int first keeps a 32-bit -1 negative when WPARAM is wider. Negative asks for the
  // caret's line, and a line past the end gives -1.
  auto line = static_cast<long>(static_cast<int>(wParam));
  size_t index = line < 0 ? s.model.line_of(s.model.caret()) : static_cast<size_t>(line);
  if (index >= s.model.line_count()) return -1;
  return static_cast<LRESULT>(s.model.line(index).begin);
}

LRESULT edit_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto state = window_extension<EditState>(hwnd);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  EditState& s = *state;
  switch (message) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      std::u16string name = cs && cs->lpszName ? cs->lpszName : u"";
      // WS_CAPTION is made of two style bits, one of which is WS_BORDER, so both have to be set; a
      // plain border must not pass.
      if ((static_cast<DWORD>(cs ? cs->style : 0) & WS_CAPTION) == WS_CAPTION) {
        std::lock_guard lock(windows().mutex);
        // The title is stored apart from the text, so later edits, which mirror into `text`, leave
        // the caption alone.
        if (Window* w = find_window(hwnd)) w->frame_title = name;
      }
      s.model.set_text(name);
      return 0;
    }
    case WM_PAINT:
      paint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
    case WM_SETFONT:
      // The default procedure must store the font before ensure_layout asks the window for it.
      if (message == WM_SETFONT) DefWindowProcW(hwnd, message, wParam, lParam);
      ensure_layout(hwnd, s);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      auto text = reinterpret_cast<LPCWSTR>(lParam);
      ensure_layout(hwnd, s);
      s.model.set_text(text ? text : u"");
      mirror_all(hwnd, s);
      changed(hwnd, s, false);
      return TRUE;
    }
    case EM_REPLACESEL: {
      auto text = reinterpret_cast<LPCWSTR>(lParam);
      ensure_layout(hwnd, s);
      replace_selection(hwnd, s, text ? text : u"");
      return 0;
    }
    case EM_SETSEL:
      // The int casts keep -1 negative on its way to the model.
      s.model.set_selection(static_cast<int>(wParam), static_cast<int>(lParam));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case EM_GETSEL: {
      auto start = static_cast<DWORD>(s.model.selection_start());
      auto end = static_cast<DWORD>(s.model.selection_end());
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
      // The packed result has 16 bits for each end, so a position such as 70000 gives -1; the
      // pointers still receive the full values.
      return start > 0xFFFF || end > 0xFFFF ? -1 : MAKELONG(start, end);
    }
    case EM_SCROLLCARET:
      ensure_layout(hwnd, s);
      changed(hwnd, s, true);
      return TRUE;
    case EM_LINEINDEX:
      ensure_layout(hwnd, s);
      return line_index(s, wParam);
    case EM_LINEFROMCHAR: {
      ensure_layout(hwnd, s);
      long at = static_cast<int>(wParam);
      return static_cast<LRESULT>(s.model.line_of(at < 0 ? s.model.selection_start() : static_cast<size_t>(at)));
    }
    case EM_LINELENGTH: {
      ensure_layout(hwnd, s);
      long at = static_cast<int>(wParam);
      const EditLine& l = s.model.line(s.model.line_of(at < 0 ? s.model.caret() : static_cast<size_t>(at)));
      return static_cast<LRESULT>(l.end - l.begin);
    }
    case EM_GETLINECOUNT:
      ensure_layout(hwnd, s);
      return static_cast<LRESULT>(s.model.line_count());
    case EM_GETFIRSTVISIBLELINE:
      return static_cast<LRESULT>(s.model.first_line());
    case EM_LIMITTEXT:
      s.model.set_limit(wParam ? static_cast<size_t>(wParam) : kNoLimit);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s.model.limit());
    case EM_SETREADONLY: {
      DWORD style = style_of(hwnd);
      SetWindowLongW(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      return TRUE;
    }
    case WM_CHAR: {
      // Typing respects ES_READONLY, while the EM_REPLACESEL handler does not test it, so a
      // program can still add text to a read-only control.
      if (style_of(hwnd) & ES_READONLY) return 0;
      ensure_layout(hwnd, s);
      auto ch = static_cast<char16_t>(wParam);
      if (ch == u'\b') {
        // With nothing selected, backspace first selects the unit before the caret, so both cases
        // end as replacing a selection with nothing. At the start of the text there is nothing to
        // select.
        if (s.model.selection_start() == s.model.selection_end() && s.model.caret() > 0) {
          s.model.set_selection(static_cast<long>(s.model.caret() - 1), static_cast<long>(s.model.caret()));
        }
        replace_selection(hwnd, s, u"");
      } else if (ch == u'\r') {
        // Return is ignored unless both styles are set; it then inserts the two-unit line break.
        if ((style_of(hwnd) & ES_MULTILINE) && (style_of(hwnd) & ES_WANTRETURN)) replace_selection(hwnd, s, u"\r\n");
      } else if (ch >= u' ') {
        replace_selection(hwnd, s, std::u16string_view(&ch, 1));
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      ensure_layout(hwnd, s);
      pen_down(hwnd, s, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      return 0;
    case WM_MOUSEMOVE:
      if (s.dragging_thumb) drag_thumb(hwnd, s, static_cast<SHORT>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP:
      s.dragging_thumb = false;
      return 0;
    case WM_ENABLE:
      // paint chooses grey text by the enabled state, so a change of that state needs a redraw.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

WNDPROC edit_window_proc() { return edit_proc; }

}  // namespace plat::gui::controls
