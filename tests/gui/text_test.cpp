// Text: line breaking, font choice and fallback, weight and anti-aliasing, DrawTextW layout.
#include <algorithm>

#include "font_engine.h"
#include "platform/sys/utf.h"
#include "gui_test.h"
#include "text_layout.h"

using namespace gui_test;
using plat::gui::text::layout_lines;
using plat::gui::text::Line;
using TextRun = plat::gui::text::Run;

namespace {

// Builds a font request. The fallback test below treats the default face as one that is not
// installed, so tests that keep it also go through font fallback. The name is copied without its
// terminator: the zeroed structure supplies that, which holds only while the name is shorter than
// lfFaceName.
LOGFONTW font_spec(LONG height, LONG weight = FW_NORMAL, const char16_t* face = u"아리따SB",
                   BYTE quality = ANTIALIASED_QUALITY) {
  LOGFONTW f{};
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfCharSet = DEFAULT_CHARSET;
  f.lfQuality = quality;
  std::u16string name(face);
  std::copy(name.begin(), name.end(), f.lfFaceName);
  return f;
}

// Where the ink is on a canvas (anything not white), and how much of it.
struct Ink {
  // The box starts inside out, so the first inked pixel sets all four edges. A single pixel at (3,
  // 4) gives left 3, top 4, right 4, bottom 5, with right and bottom exclusive as in any RECT.
  // Without ink the box keeps its extreme values, so check any() before using it.
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  long amount = 0;
  bool any() const { return amount > 0; }
};

Ink ink_of(const Canvas& c) {
  Ink ink;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      uint32_t p = c.at(x, y);
      if (p == 0xFFFFFF) continue;
      // Darkness is taken from the lowest byte alone, which is enough for grey shades: a black
      // pixel adds 255 and 0x808080 adds 127.
      ink.amount += 255 - (p & 0xFF);
      ink.box.left = std::min<LONG>(ink.box.left, x);
      ink.box.top = std::min<LONG>(ink.box.top, y);
      ink.box.right = std::max<LONG>(ink.box.right, x + 1);
      ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
    }
  }
  return ink;
}

// A white canvas with a font selected and black, transparent text.
struct TextCanvas : Canvas {
  TextCanvas(int w, int h, const LOGFONTW& spec) : Canvas(w, h) {
    std::fill(bits, bits + static_cast<size_t>(w) * h, 0xFFFFFFu);
    font = CreateFontIndirectW(&spec);
    old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
  }
  // The old font is selected back first, because a font must not be deleted while a device context
  // uses it. This body runs before the Canvas destructor, so dc can still be used here.
  ~TextCanvas() {
    SelectObject(dc, old_font);
    DeleteObject(font);
  }
  HFONT font;
  HGDIOBJ old_font;
};

// Turns laid-out lines back into strings so that a test can compare them. Each line is a half-open
// range of the text, so an empty line, with begin equal to end, gives an empty string.
std::vector<std::u16string> line_texts(std::u16string_view text, const std::vector<Line>& lines) {
  std::vector<std::u16string> out;
  for (const Line& l : lines) out.emplace_back(text.substr(l.begin, l.end - l.begin));
  return out;
}

TEST(TextLayout, BreaksLinesAtLineEndsAndWrapsWithinTheWidth) {
  struct Case {
    const char16_t* text;
    bool single_line;
    bool word_break;
    int width;  // every character is 10 wide
    std::vector<std::u16string> lines;
  };
  // With characters 10 wide, a width of 35 holds three, so ten letters break into 3, 3, 3 and 1. A
  // width of 75 breaks like 70, since "abc def" takes 70 and nothing more fits. Spaces at a wrap
  // belong to neither line. Single-line mode keeps the line end in the text, and empty text gives
  // no lines rather than one empty line.
  const Case cases[] = {
      {u"abc def ghi", false, true, 70, {u"abc def", u"ghi"}},
      {u"abc def ghi", false, true, 75, {u"abc def", u"ghi"}},
      {u"abc   def", false, true, 50, {u"abc", u"def"}},
      {u"a\r\nb\nc\rd", false, false, 1000, {u"a", u"b", u"c", u"d"}},
      {u"a\n\nb", false, true, 1000, {u"a", u"", u"b"}},
      {u"a\r\nb", true, false, 1000, {u"a\r\nb"}},
      {u"abcdefghij", false, true, 35, {u"abc", u"def", u"ghi", u"j"}},
      {u"abcdefghij", false, false, 35, {u"abcdefghij"}},
      {u"SD카드를 삽입해 주십시오.", false, true, 80, {u"SD카드를", u"삽입해", u"주십시오."}},
      {u"中文字符", false, true, 25, {u"中文", u"字符"}},
      {u"", false, true, 100, {}},
  };
  for (const Case& c : cases) {
    std::u16string_view text(c.text);
    std::vector<int> advances(text.size(), 10);
    for (size_t i = 0; i < text.size(); ++i) {
      // Line-end characters take no room, so they cannot push a line over the width.
      if (text[i] == u'\r' || text[i] == u'\n') advances[i] = 0;
    }
    auto lines = layout_lines(text, advances, c.single_line, c.word_break, c.width);
    EXPECT_EQ(line_texts(text, lines), c.lines) << plat::to_utf8(text);
    for (const Line& l : lines) {
      // The width binds only when wrapping is on: unwrapped, the ten letters stay one line of 100
      // although the width is 35.
      if (c.word_break) {
        EXPECT_LE(l.width, c.width) << plat::to_utf8(text);
      }
    }
  }
}

TEST(Fonts, AFaceThatIsNotInstalledFallsBackToOneThatCoversTheText) {
  TextRun hangul(font_spec(24, FW_BOLD), u"업그레이드에 실패하였습니다.");
  EXPECT_NE(hangul.family_of(0).find("Nanum"), std::string::npos) << hangul.family_of(0);
  // One face draws the whole text, the full stop included.
  EXPECT_EQ(hangul.family_of(13), hangul.family_of(0));
  for (size_t i = 0; i < 6; ++i) EXPECT_GT(hangul.advances()[i], 0);

  TextRun named(font_spec(24, FW_NORMAL, u"DejaVu Sans"), u"Exit");
  EXPECT_EQ(named.family_of(0), "DejaVu Sans");
}

// A positive lfHeight asks for the whole cell, ascent plus descent. A negative one asks for the
// character height without internal leading, so its cell comes out taller than 24.
TEST(Fonts, HeightsFollowTheSignOfLfHeight) {
  TextRun cell(font_spec(24), u"");
  EXPECT_NEAR(cell.metrics().height, 24, 1);
  TextRun character(font_spec(-24), u"");
  EXPECT_GT(character.metrics().height, 24);
  EXPECT_EQ(cell.metrics().height, cell.metrics().ascent + cell.metrics().descent);
}

TEST(Fonts, WeightAndAntiAliasingAreHonoured) {
  // Rasterises the five characters and returns the sum of their coverage, a measure of weight, and
  // whether any value lies strictly between 0 and 255, the sign of anti-aliasing.
  auto coverage_values = [](const LOGFONTW& spec) {
    TextRun run(spec, u"알림 OK");
    long total = 0;
    bool partial = false;
    run.glyphs(0, 5, [&](size_t, const plat::gui::text::Glyph& g) {
      for (uint8_t v : g.coverage) {
        total += v;
        partial = partial || (v != 0 && v != 255);
      }
    });
    return std::make_pair(total, partial);
  };
  auto normal = coverage_values(font_spec(24, FW_NORMAL));
  auto bold = coverage_values(font_spec(24, FW_BOLD));
  auto mono = coverage_values(font_spec(24, FW_NORMAL, u"아리따SB", NONANTIALIASED_QUALITY));
  // Bold must carry over a tenth more ink than normal: a normal total of 1000 requires more than
  // 1100.
  EXPECT_GT(bold.first, normal.first * 11 / 10);
  EXPECT_TRUE(normal.second);
  EXPECT_FALSE(mono.second);
  // Glyphs with no ink at all would also pass the check for partial values, so some ink is
  // required.
  EXPECT_GT(mono.first, 0);
}

class DrawTextTest : public GuiTest {};

TEST_F(DrawTextTest, CalcRectMeasuresLinesWithoutDrawing) {
  TextCanvas c(400, 200, font_spec(24));
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  RECT one{0, 0, 400, 200};
  // DT_CALCRECT shrinks the rectangle to the text and returns the height, which is why each
  // measurement starts from a fresh rectangle.
  EXPECT_EQ(DrawTextW(c.dc, u"알림", -1, &one, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(one.bottom, tm.tmHeight);
  SIZE extent;
  GetTextExtentPoint32W(c.dc, u"알림", 2, &extent);
  EXPECT_EQ(one.right, extent.cx);

  RECT three{0, 0, 400, 200};
  EXPECT_EQ(DrawTextW(c.dc, u"a\nb\nc", -1, &three, DT_CALCRECT), 3 * tm.tmHeight);
  RECT wrapped{0, 0, 120, 200};
  int height = DrawTextW(c.dc, u"장치 초기화에 실패하였습니다.", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK);
  // The sentence has to need at least two lines at 120 pixels, or wrapping would not be tested.
  EXPECT_GE(height, 2 * tm.tmHeight);
  EXPECT_LE(wrapped.right, 120);
  EXPECT_FALSE(ink_of(c).any());
  // Only the given length is measured.
  RECT part{0, 0, 400, 200};
  DrawTextW(c.dc, u"a\nb\nc", 1, &part, DT_CALCRECT);
  EXPECT_EQ(part.bottom, tm.tmHeight);
}

TEST_F(DrawTextTest, CentredTextIsCentredAndClippedToItsRectangle) {
  TextCanvas c(400, 200, font_spec(24, FW_BOLD));
  RECT r{100, 50, 300, 150};
  int height = DrawTextW(c.dc, u"알림", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_GT(height, 0);
  Ink ink = ink_of(c);
  ASSERT_TRUE(ink.any());
  // The rectangle's centre is at (100 + 300) / 2 = 200 across and (50 + 150) / 2 = 100 down. The
  // vertical tolerance is wider because the line cell is what gets centred, and the ink need not
  // sit in the middle of it.
  EXPECT_NEAR((ink.box.left + ink.box.right) / 2, 200, 3);
  EXPECT_NEAR((ink.box.top + ink.box.bottom) / 2, 100, 6);

  TextCanvas small(400, 200, font_spec(24));
  // At 30 by 10 pixels the rectangle is too small for 24-pixel text, so ink beyond its edges would
  // show that clipping failed.
  RECT tight{10, 10, 40, 20};
  DrawTextW(small.dc, u"clipped text", -1, &tight, DT_LEFT | DT_TOP);
  Ink clipped = ink_of(small);
  ASSERT_TRUE(clipped.any());
  EXPECT_GE(clipped.box.left, 10);
  EXPECT_LE(clipped.box.right, 40);
  EXPECT_LE(clipped.box.bottom, 20);
}

TEST_F(DrawTextTest, LeftTopTextStartsAtTheCornerAndOpaqueModeFillsTheBackground) {
  TextCanvas c(300, 100, font_spec(20));
  RECT r{5, 5, 300, 100};
  // DT_LEFT and DT_TOP are both zero, so a format of 0 means left and top. The limits allow some
  // blank space between the corner at (5, 5) and the first ink.
  DrawTextW(c.dc, u"Hello", -1, &r, 0);
  Ink ink = ink_of(c);
  EXPECT_LT(ink.box.left, 10);
  EXPECT_LT(ink.box.top, 15);

  TextCanvas opaque(300, 100, font_spec(20));
  SetBkMode(opaque.dc, OPAQUE);
  // A COLORREF keeps red in its lowest byte while the canvas keeps blue there, so this blue reads
  // back as 0x0000FF.
  SetBkColor(opaque.dc, RGB(0, 0, 255));
  RECT o{0, 0, 300, 100};
  DrawTextW(opaque.dc, u"Hello", -1, &o, 0);
  EXPECT_EQ(opaque.at(1, 1), 0x0000FFu);
  EXPECT_EQ(opaque.at(290, 1), 0xFFFFFFu);  // only behind the text
}

}  // namespace
