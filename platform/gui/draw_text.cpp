// Fonts and text output: CreateFontIndirectW, DrawTextW, ExtTextOutW, measuring.
#include <algorithm>

#include "font_engine.h"
#include "platform/core.h"
#include "raster.h"
#include "text_layout.h"

using namespace plat::gui;

namespace {

constexpr int kTabColumns = 8;

// Mixes each colour channel by alpha out of 255. Adding 127 rounds to nearest, so alpha 0 gives
// exactly under and 255 exactly ink; ink 255 over 0 at alpha 128 gives (32640 + 127) / 255 = 128.
// The top byte of the result is 0.
Pixel blend(Pixel under, Pixel ink, int alpha) {
  auto channel = [&](int shift) {
    int u = (under >> shift) & 0xFF, i = (ink >> shift) & 0xFF;
    return static_cast<Pixel>((i * alpha + u * (255 - alpha) + 127) / 255) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// Draws one glyph with its top-left at (x, y) in surface coordinates; the caller holds the
// surface lock.
RECT draw_glyph(const Target& target, const RECT* clip, const text::Glyph& g, int x, int y, Pixel ink) {
  RECT area{x, y, x + g.width, y + g.rows};
  if (clip) area = rect_intersect(area, *clip);
  const Pixel solid = ink & 0x00FFFFFFu;
  // The callback runs for separate rectangles of the area, so the same spans are walked again for
  // each one and cut to its edges.
  return for_each_piece(target, area, [&](const RECT& piece) {
    for (const text::InkSpan& span : g.ink) {
      int py = y + span.row;
      if (py < piece.top) continue;
      // Spans are stored from the top row down, so once one lies below the piece the rest do too.
      if (py >= piece.bottom) break;
      int from = std::max<int>(x + span.begin, piece.left), to = std::min<int>(x + span.end, piece.right);
      if (from >= to) continue;
      const uint8_t* row = g.coverage.data() + static_cast<size_t>(span.row) * g.width;
      // Surfaces that offer direct 32-bit rows are written through a pointer. A null row means
      // another pixel format, which goes through get and set one pixel at a time.
      if (Pixel* out = target.surface->row32(py)) {
        if (span.solid) {
          std::fill(out + from, out + to, solid);
          continue;
        }
        for (int px = from; px < to; ++px) {
          // The coverage row starts at the glyph's left edge, so the surface column has to be
          // shifted back by x.
          int alpha = row[px - x];
          out[px] = alpha == 255 ? solid : blend(out[px] & 0x00FFFFFFu, ink, alpha);
        }
        continue;
      }
      for (int px = from; px < to; ++px) {
        int alpha = row[px - x];
        target.surface->set(px, py, alpha == 255 ? ink : blend(target.surface->get(px, py), ink, alpha));
      }
    }
  });
}

// "&x" shows as "x" and "&&" as "&".
std::u16string strip_prefixes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The character after an ampersand is copied without being examined, so "A&&B&C" becomes
    // "A&BC". An ampersand at the very end has nothing to mark and stays.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

// Gives one width per UTF-16 unit of text, which must be the text the Run was built from. A tab is
// below the printable range, so the Run leaves its advance at 0 and the width is supplied here. It
// is a fixed width rather than a tab stop: with an average width of 7, a tab takes 56 pixels when
// expanded and 7 otherwise.
std::vector<int> advances_with_tabs(const text::Run& run, std::u16string_view text, bool expand) {
  std::vector<int> advances = run.advances();
  int tab = std::max(1, run.metrics().average_width) * (expand ? kTabColumns : 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\t') advances[i] = tab;
  }
  return advances;
}

// Draws text[begin, end) with its top-left at (x, y) in DC coordinates.
RECT draw_line(const Target& target, const text::Run& run, const std::vector<int>& advances,
               size_t begin, size_t end, int x, int y, const RECT* clip, Pixel ink) {
  std::vector<int> pen(end - begin + 1, 0);
  // Running sums give each unit's start relative to the line: advances 5, 6, 7 give pen positions
  // 0, 5, 11, 18.
  for (size_t i = begin; i < end; ++i) pen[i - begin + 1] = pen[i - begin] + advances[i];
  RECT touched{0, 0, 0, 0};
  // Glyphs hang from a common baseline, so those from fallback faces line up with the rest even
  // when their heights differ.
  int baseline = y + run.metrics().ascent + target.origin.y;
  run.glyphs(begin, end, [&](size_t unit, const text::Glyph& g) {
    // The unit number counts from the start of the whole text, while pen starts at this line.
    int gx = x + target.origin.x + pen[unit - begin] + g.left;
    touched = rect_union(touched, draw_glyph(target, clip, g, gx, baseline - g.top, ink));
  });
  return touched;
}

// Paints the background behind text. It takes no lock and reports no change itself; DrawTextW and
// ExtTextOutW hold the lock around it and merge the returned rectangle into their own.
RECT fill_box(const Target& target, const RECT& box, const RECT* clip, Pixel paper) {
  RECT area = target.to_surface(box);
  if (clip) area = rect_intersect(area, *clip);
  return for_each_piece(target, area, [&](const RECT& piece) { fill_piece(*target.surface, piece, paper); });
}

}  // namespace

// Stores the description only. Faces are searched for when a Run is built from it, so an unknown
// face name does not fail here.
HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return objects::insert(std::make_shared<FontObject>(*font));
}

// Works in two stages: the text is measured and split into lines, then drawn line by line. The
// return value is the distance from the top of the rectangle to the bottom of the last line, or 0
// on failure.
int DrawTextW(HDC dc, const WCHAR* text, int length, RECT* rect, UINT format) {
  Target target;
  DcAttributes a;
  if (!text || !rect || !resolve(dc, &target, &a)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view raw(text, length < 0 ? wcslen(text) : static_cast<size_t>(length));
  // Prefixes go before measuring, so widths, line breaks and the begin and end of each line all
  // refer to the text as shown.
  std::u16string shown = (format & DT_NOPREFIX) ? std::u16string(raw) : strip_prefixes(raw);
  text::Run run(a.font, shown);
  std::vector<int> advances = advances_with_tabs(run, shown, format & DT_EXPANDTABS);
  std::vector<text::Line> lines = text::layout_lines(shown, advances, format & DT_SINGLELINE,
                                                     format & DT_WORDBREAK, rect->right - rect->left);
  int line_height = run.metrics().height;
  int total = static_cast<int>(lines.size()) * line_height;
  // Measuring ends here with rect resized and nothing drawn. The left and top edges stay, and the
  // widest line sets the right edge.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const text::Line& line : lines) widest = std::max(widest, line.width);
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  if (format & DT_VCENTER) {
    // Two 16-pixel lines in a rectangle 40 high start (40 - 32) / 2 = 4 pixels down, and the call
    // returns 36. Text taller than the rectangle starts above it.
    y = rect->top + (rect->bottom - rect->top - total) / 2;
  } else if (format & DT_BOTTOM) {
    y = rect->bottom - total;
  }
  RECT clip = target.to_surface(*rect);
  const RECT* clip_to = (format & DT_NOCLIP) ? nullptr : &clip;
  Pixel ink = pixel_from_colorref(a.text_color);
  Pixel paper = pixel_from_colorref(a.bk_color);
  RECT touched{0, 0, 0, 0};
  {
    SurfaceLock lock(*target.surface);
    for (size_t k = 0; k < lines.size(); ++k) {
      const text::Line& line = lines[k];
      int width = rect->right - rect->left;
      int x = rect->left;
      if (format & DT_CENTER) {
        x = rect->left + (width - line.width) / 2;
      } else if (format & DT_RIGHT) {
        x = rect->right - line.width;
      }
      int top = y + static_cast<int>(k) * line_height;
      if (a.bk_mode == OPAQUE) {
        // The background goes down before the glyphs of its line and covers just the width of that
        // line, not of the rectangle.
        touched = rect_union(touched, fill_box(target, RECT{x, top, x + line.width, top + line_height}, clip_to, paper));
      }
      touched = rect_union(touched, draw_line(target, run, advances, line.begin, line.end, x, top, clip_to, ink));
    }
  }
  // The change is announced once for all lines and after the lock's scope has closed, the same
  // order as in fill_area and SetPixel.
  if (!rect_empty(touched)) target.surface->changed(touched);
  return (y - rect->top) + total;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT length,
                 const int* dx) {
  Target target;
  DcAttributes a;
  if (!resolve(dc, &target, &a)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::u16string_view shown(text ? text : u"", text ? length : 0);
  text::Run run(a.font, shown);
  std::vector<int> advances = advances_with_tabs(run, shown, false);
  // The caller's spacing replaces the measured widths, tabs included. dx must hold one entry for
  // each of the length units.
  if (dx) std::copy(dx, dx + shown.size(), advances.begin());
  int width = 0;
  for (int w : advances) width += w;
  RECT clip = rect ? target.to_surface(*rect) : RECT{};
  // The rectangle limits the text only when ETO_CLIPPED is given; with ETO_OPAQUE alone the text
  // may run past it.
  const RECT* clip_to = (rect && (options & ETO_CLIPPED)) ? &clip : nullptr;
  Pixel paper = pixel_from_colorref(a.bk_color);
  RECT touched{0, 0, 0, 0};
  {
    SurfaceLock lock(*target.surface);
    // An opaque rectangle takes the place of the background box behind the text, so the two are
    // not both painted.
    if (rect && (options & ETO_OPAQUE)) {
      touched = fill_box(target, *rect, nullptr, paper);
    } else if (a.bk_mode == OPAQUE) {
      touched = fill_box(target, RECT{x, y, x + width, y + run.metrics().height}, clip_to, paper);
    }
    touched = rect_union(touched, draw_line(target, run, advances, 0, shown.size(), x, y, clip_to,
                                            pixel_from_colorref(a.text_color)));
  }
  if (!rect_empty(touched)) target.surface->changed(touched);
  return TRUE;
}

// Measures the text as a single line: line breaks and ampersands get no special treatment, and a
// tab counts as one average width. A length of 0 or less gives width 0 but still the font's
// height.
BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int length, SIZE* size) {
  DcAttributes a;
  if (!size || !resolve(dc, nullptr, &a)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string_view shown(text ? text : u"", text && length > 0 ? static_cast<size_t>(length) : 0);
  text::Run run(a.font, shown);
  std::vector<int> advances = advances_with_tabs(run, shown, false);
  size->cx = 0;
  for (int w : advances) size->cx += w;
  size->cy = run.metrics().height;
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  DcAttributes a;
  if (!metrics || !resolve(dc, nullptr, &a)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A Run of no text still picks the first candidate whose face opens, so its metrics describe the
  // font's main face.
  text::Run run(a.font, u"");
  const text::Metrics& m = run.metrics();
  *metrics = TEXTMETRICW{};
  metrics->tmHeight = m.height;
  metrics->tmAscent = m.ascent;
  metrics->tmDescent = m.descent;
  metrics->tmInternalLeading = m.internal_leading;
  metrics->tmAveCharWidth = m.average_width;
  metrics->tmMaxCharWidth = m.max_width;
  metrics->tmWeight = m.weight;
  metrics->tmItalic = a.font.lfItalic;
  metrics->tmCharSet = a.font.lfCharSet;
  // The character range, default and break characters are fixed values, not read from the face.
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFFFC;
  metrics->tmDefaultChar = u'?';
  metrics->tmBreakChar = u' ';
  return TRUE;
}
