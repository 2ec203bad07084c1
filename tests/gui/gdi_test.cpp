// GDI: DIB formats, blits and their clipping, transparent stretching, objects, threads.
#include <atomic>
#include <cstring>
#include <thread>

#include "gui_test.h"

using namespace gui_test;

namespace {

// Colours as Canvas::at and pixel return them, 0x00RRGGBB. A COLORREF keeps red in its low byte,
// so RGB(255, 0, 0) is 0x0000FF and must not be compared with these.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

class GdiTest : public GuiTest {};

// A memory DC holding a compatible bitmap filled with a colour.
struct Filled {
  // The bitmap has to be selected before the fill, because FillRect draws on whatever the DC holds
  // at that moment. The brush serves the fill alone and can go straight after it.
  Filled(int w, int h, COLORREF color) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(color);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Filled() {
    // The DC goes first, so the bitmap is no longer selected anywhere when it is deleted.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
};

TEST_F(GdiTest, BitBltCopiesOnlyWhatLiesInsideSourceAndDestination) {
  Canvas canvas(10, 10);
  Filled source(4, 4, RGB(255, 0, 0));
  // Destination starts above-left of the canvas; the source rectangle runs past its right edge.
  EXPECT_TRUE(BitBlt(canvas.dc, -2, -2, 6, 6, source.dc, 0, 0, SRCCOPY));
  // Canvas pixel (x, y) takes source pixel (x + 2, y + 2), so (0, 0) reads (2, 2) and (1, 1) reads
  // (3, 3), the last one the source has.
  EXPECT_EQ(canvas.at(0, 0), kRed);
  EXPECT_EQ(canvas.at(1, 1), kRed);
  EXPECT_EQ(canvas.at(2, 2), 0u);  // beyond the 4x4 source
  // Only canvas pixels 8 and 9 exist on each axis, and they read source pixels 2 and 3, so the 5x5
  // request shrinks to 2x2 on both sides.
  EXPECT_TRUE(BitBlt(canvas.dc, 8, 8, 5, 5, source.dc, 2, 2, SRCCOPY));
  EXPECT_EQ(canvas.at(9, 9), kRed);
  EXPECT_EQ(canvas.at(7, 9), 0u);
  // A source handle that names no DC and an unknown raster operation must each make the call fail.
  EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, reinterpret_cast<HDC>(0x99), 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, source.dc, 0, 0, 0x12345678));
}

TEST_F(GdiTest, RasterOperationsCombineSourceAndDestination) {
  struct Case {
    DWORD rop;
    uint32_t expected;
  };
  // Every case blits green 0x00FF00 onto red 0xFF0000. The two share no bits, so OR and XOR both
  // give 0xFFFF00 and AND gives 0. DSTINVERT ignores the source and turns red into 0x00FFFF.
  const Case cases[] = {{SRCCOPY, 0x00FF00}, {SRCPAINT, 0xFFFF00}, {SRCAND, 0x000000},
                        {SRCINVERT, 0xFFFF00}, {BLACKNESS, 0x000000}, {WHITENESS, 0xFFFFFF},
                        {DSTINVERT, 0x00FFFF}};
  Filled source(1, 1, RGB(0, 255, 0));
  for (const Case& c : cases) {
    // A new canvas for each operation keeps one result from becoming the next destination.
    Canvas canvas(1, 1);
    canvas.bits[0] = kRed;
    EXPECT_TRUE(BitBlt(canvas.dc, 0, 0, 1, 1, source.dc, 0, 0, c.rop));
    EXPECT_EQ(canvas.at(0, 0), c.expected) << std::hex << c.rop;
  }
}

TEST_F(GdiTest, TransparentImageStretchesAndLeavesOutTheKeyColour) {
  // 2x2 source: red, magenta / green, blue.
  Canvas source(2, 2);
  source.bits[0] = kRed;
  source.bits[1] = 0xFF00FF;
  source.bits[2] = kGreen;
  source.bits[3] = kBlue;
  Canvas canvas(6, 6);
  // White differs from the key and from every source colour, so a pixel left alone can be told
  // from one that was drawn.
  std::fill(canvas.bits, canvas.bits + 36, kWhite);
  // Doubling the size makes each source pixel a 2x2 block starting at (1, 1). Canvas (3, 1) maps
  // to source (1, 0), which is magenta, so that block keeps its white. The outer ring of one pixel
  // shows that nothing is drawn outside the destination rectangle.
  EXPECT_TRUE(TransparentImage(canvas.dc, 1, 1, 4, 4, source.dc, 0, 0, 2, 2, RGB(255, 0, 255)));
  uint32_t expected[6][6] = {
      {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}, {kWhite, kRed, kRed, kWhite, kWhite, kWhite},
      {kWhite, kRed, kRed, kWhite, kWhite, kWhite},     {kWhite, kGreen, kGreen, kBlue, kBlue, kWhite},
      {kWhite, kGreen, kGreen, kBlue, kBlue, kWhite},   {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(canvas.at(x, y), expected[y][x]) << x << "," << y;
  }
  // The source may be a bitmap handle as well as a DC.
  Canvas again(2, 2);
  EXPECT_TRUE(TransparentImage(again.dc, 0, 0, 2, 2, source.bitmap, 0, 0, 2, 2, RGB(255, 0, 255)));
  EXPECT_EQ(again.at(0, 0), kRed);
  // The key pixel is skipped, so the canvas keeps the zero it started with.
  EXPECT_EQ(again.at(1, 0), 0u);
  // A destination width of zero is refused.
  EXPECT_FALSE(TransparentImage(again.dc, 0, 0, 0, 2, source.dc, 0, 0, 2, 2, 0));
}

// One pixel format with its test data. The write function plants two pixels in the raw memory of
// the section, and a and b are the 0x00RRGGBB colours they must have after a blit to a 32-bit
// canvas.
struct DibCase {
  const char* name;
  WORD bits;
  DWORD compression;
  std::vector<uint32_t> colours;  // palette (0x00RRGGBB) or the three masks
  // Becomes the sign of biHeight: negative for top-down rows, positive for bottom-up.
  bool top_down;
  // Writes the top-left pixel as colour A and the bottom-right as colour B.
  void (*write)(uint8_t* bits, size_t stride, int width, int height, bool top_down);
  uint32_t a;
  uint32_t b;
};

// Finds row y, counted from the top of the picture. Bottom-up bitmaps store the last row first:
// with height 5, row 0 starts 4 strides in and row 4 starts at offset 0.
uint8_t* row_of(uint8_t* bits, size_t stride, int height, int y, bool top_down) {
  return bits + stride * static_cast<size_t>(top_down ? y : height - 1 - y);
}

// The writers set only the first and last pixels and rely on the rest of the memory being zero.
// Where several pixels share a byte, the last one is ORed in so that its neighbours keep their
// bits.
std::vector<DibCase> dib_cases() {
  return {
      {"1 bit", 1, BI_RGB, {0x000000, 0x00FF00}, false,
       [](uint8_t* p, size_t s, int w, int h, bool td) {
         // The leftmost pixel is the highest bit of the byte, so 0x80 gives pixel 0 palette index
         // 1.
         row_of(p, s, h, 0, td)[0] = 0x80;
         // For width 13 the last pixel is x = 12: byte 1, mask 0x80 >> 4 = 0x08.
         row_of(p, s, h, h - 1, td)[(w - 1) / 8] |= 0x80 >> ((w - 1) % 8);
       },
       0x00FF00, 0x00FF00},
      {"2 bits", 2, BI_RGB, {0, 0x0000FF, 0xFF0000, 0x00FF00}, true,
       [](uint8_t* p, size_t s, int w, int h, bool td) {
         row_of(p, s, h, 0, td)[0] = 0x80;  // index 2
         // For x = 12 this is byte 3 with a shift of 6, the top two bits.
         row_of(p, s, h, h - 1, td)[(w - 1) / 4] |= 1 << (6 - 2 * ((w - 1) % 4));  // index 1
       },
       0xFF0000, 0x0000FF},
      {"4 bits", 4, BI_RGB, {0, 0xFF0000, 0x123456}, false,
       [](uint8_t* p, size_t s, int w, int h, bool td) {
         // The high half of the byte is the left pixel, so 0x10 means index 1.
         row_of(p, s, h, 0, td)[0] = 0x10;
         // An even x uses the high half and an odd x the low half. Here x = 12 lands in byte 6 as
         // 0x20, index 2.
         row_of(p, s, h, h - 1, td)[(w - 1) / 2] |= (w - 1) % 2 ? 0x02 : 0x20;
       },
       0xFF0000, 0x123456},
      {"8 bits, 237 colours", 8, BI_RGB, [] {
         // A palette shorter than 256 entries, so its length has to travel in biClrUsed. Entry i
         // is a grey with i in all three channels: the last index, 236 or 0xEC, gives 0xECECEC.
         std::vector<uint32_t> p(237);
         for (uint32_t i = 0; i < 237; ++i) p[i] = i * 0x010101;
         return p;
       }(), false,
       [](uint8_t* p, size_t s, int w, int h, bool td) {
         row_of(p, s, h, 0, td)[0] = 236;
         row_of(p, s, h, h - 1, td)[w - 1] = 10;
       },
       0xECECEC, 0x0A0A0A},
      {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, false,
       [](uint8_t* p, size_t s, int w, int h, bool td) {
         // A channel with all its 5 or 6 bits set must widen to a full 0xFF, not to 0xF8 or 0xFC.
         uint16_t red = 0xF800, green = 0x07E0;
         std::memcpy(row_of(p, s, h, 0, td), &red, 2);
         std::memcpy(row_of(p, s, h, h - 1, td) + 2 * (w - 1), &green, 2);
       },
       0xFF0000, 0x00FF00},
      {"16 bits 5-5-5", 16, BI_RGB, {}, true,
       [](uint8_t* p, size_t s, int w, int h, bool td) {
         // With BI_RGB there are no masks and 16 bits mean 5-5-5 with the top bit unused, so white
         // is 0x7FFF.
         uint16_t blue = 0x001F, white = 0x7FFF;
         std::memcpy(row_of(p, s, h, 0, td), &blue, 2);
         std::memcpy(row_of(p, s, h, h - 1, td) + 2 * (w - 1), &white, 2);
       },
       0x0000FF, 0xFFFFFF},
      {"24 bits", 24, BI_RGB, {}, false,
       [](uint8_t* p, size_t s, int w, int h, bool td) {
         uint8_t* first = row_of(p, s, h, 0, td);
         // Bytes lie in the order blue, green, red, so 33 22 11 reads back as 0x112233.
         first[0] = 0x33, first[1] = 0x22, first[2] = 0x11;
         uint8_t* last = row_of(p, s, h, h - 1, td) + 3 * (w - 1);
         last[0] = 0xFF, last[1] = 0, last[2] = 0;
       },
       0x112233, 0x0000FF},
      {"32 bits", 32, BI_RGB, {}, true,
       [](uint8_t* p, size_t s, int w, int h, bool td) {
         // The top byte is not part of the colour. Canvas::at masks it off, so only the low 24
         // bits of b are compared.
         uint32_t a = 0x00ABCDEF, b = 0xFF010203;
         std::memcpy(row_of(p, s, h, 0, td), &a, 4);
         std::memcpy(row_of(p, s, h, h - 1, td) + 4 * (w - 1), &b, 4);
       },
       0xABCDEF, 0x010203},
  };
}

TEST_F(GdiTest, DibSectionsOfEveryDepthDrawWithTheirColoursAndRowOrder) {
  constexpr int kWidth = 13, kHeight = 5;  // odd width: rows are padded
  for (const DibCase& c : dib_cases()) {
    // BITMAPINFO declares room for a single colour. This struct has the same start but leaves
    // space for a full palette, or for the three masks, right behind the header.
    struct {
      BITMAPINFOHEADER header;
      uint32_t colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = kWidth;
    info.header.biHeight = c.top_down ? -kHeight : kHeight;
    info.header.biPlanes = 1;
    info.header.biBitCount = c.bits;
    info.header.biCompression = c.compression;
    // The count applies to palettes only. The masks of BI_BITFIELDS sit in the same place but are
    // always three.
    if (c.bits <= 8) info.header.biClrUsed = static_cast<DWORD>(c.colours.size());
    std::copy(c.colours.begin(), c.colours.end(), info.colours);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib) << c.name;
    // Rows are rounded up to whole 32-bit words. At 24 bits, 13 pixels take 312 bits, and (312 +
    // 31) / 32 = 10 words make 40 bytes; at 1 bit the row is 4 bytes.
    size_t stride = ((kWidth * c.bits + 31) / 32) * 4;
    c.write(static_cast<uint8_t*>(bits), stride, kWidth, kHeight, c.top_down);

    DIBSECTION ds;
    ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
    // The reported height is positive even for top-down sections, whose header held a negative
    // one.
    EXPECT_EQ(ds.dsBm.bmHeight, kHeight) << c.name;
    EXPECT_EQ(ds.dsBm.bmWidthBytes, static_cast<LONG>(stride)) << c.name;
    EXPECT_EQ(ds.dsBm.bmBits, bits);

    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, dib);
    Canvas canvas(kWidth, kHeight);
    // The blit converts from the format under test to the 32-bit canvas, which is where palette,
    // masks and row order take effect.
    BitBlt(canvas.dc, 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY);
    EXPECT_EQ(canvas.at(0, 0), c.a) << c.name;
    EXPECT_EQ(canvas.at(kWidth - 1, kHeight - 1), c.b) << c.name;
    DeleteDC(dc);
    DeleteObject(dib);
  }
}

TEST_F(GdiTest, DibSectionsThatCannotBeMadeAreRefused) {
  struct Case {
    const char* name;
    LONG width, height;
    WORD bits;
    DWORD compression;
    UINT usage;
  };
  // Each case breaks one thing and keeps the rest valid. At 4 bytes a pixel, 60000 x 60000 needs
  // 14.4 billion bytes, more than 32 bits can count.
  const Case cases[] = {{"3 bits", 4, 4, 3, BI_RGB, DIB_RGB_COLORS},
                        {"no width", 0, 4, 8, BI_RGB, DIB_RGB_COLORS},
                        {"no height", 4, 0, 8, BI_RGB, DIB_RGB_COLORS},
                        {"too large", 60000, 60000, 32, BI_RGB, DIB_RGB_COLORS},
                        {"zero masks", 4, 4, 16, BI_BITFIELDS, DIB_RGB_COLORS},
                        {"run-length", 4, 4, 8, BI_RLE8, DIB_RGB_COLORS},
                        {"palette indexes", 4, 4, 8, BI_RGB, DIB_PAL_COLORS}};
  for (const Case& c : cases) {
    // Zeroed colours double as the three zero masks of the BI_BITFIELDS case.
    struct {
      BITMAPINFOHEADER header;
      uint32_t colours[256];
    } info{};
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), c.width, c.height, 1, c.bits, c.compression, 0, 0, 0, 0, 0};
    // Starts as a non-null value, so the check below proves that the failing call itself cleared
    // the pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), c.usage, &bits, nullptr, 0), nullptr)
        << c.name;
    EXPECT_EQ(bits, nullptr) << c.name;
  }
}

TEST_F(GdiTest, WindowDcsDrawOnlyWhereTheWindowIsVisible) {
  Handler below_handler, above_handler, child_handler;
  HWND below = make_window(&below_handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 400});
  make_window(&above_handler, WS_POPUP | WS_VISIBLE, RECT{200, 200, 600, 400});
  make_window(&child_handler, WS_CHILD | WS_VISIBLE, RECT{10, 10, 50, 50}, below);
  // Lets the windows erase themselves to the white class brush first, so that red afterwards marks
  // exactly what FillRect reached.
  pump();
  HDC dc = GetDC(below);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Larger than the 400x400 window, so it is the clipping of the DC that limits the fill and not
  // the rectangle.
  RECT all{0, 0, 800, 480};
  FillRect(dc, &all, red);
  ReleaseDC(below, dc);
  EXPECT_EQ(pixel(100, 100), kRed);
  EXPECT_EQ(pixel(300, 300), kWhite);  // the window in front
  EXPECT_EQ(pixel(20, 20), kWhite);    // the child
  EXPECT_EQ(pixel(450, 100), 0u);      // outside the window: the desktop

  // A DC of the whole screen draws everywhere.
  HDC screen = GetDC(nullptr);
  FillRect(screen, &all, red);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(pixel(300, 300), kRed);
  DeleteObject(red);
}

TEST_F(GdiTest, HidingAWindowRepaintsWhatItCovered) {
  Handler below_handler, above_handler;
  make_window(&below_handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 400});
  HWND above = make_window(&above_handler, WS_POPUP | WS_VISIBLE | WS_BORDER, RECT{100, 100, 700, 300});
  pump();
  EXPECT_EQ(pixel(100, 150), 0u);  // the border
  // Drops the messages from creation and first painting, so the count below covers only the
  // repaint caused by hiding.
  below_handler.clear();
  ShowWindow(above, SW_HIDE);
  // Checked before pumping: no test window lies under this point to repaint it, so ShowWindow must
  // have restored the desktop already.
  EXPECT_EQ(pixel(500, 150), 0u);  // the desktop again
  pump();
  EXPECT_EQ(below_handler.count(WM_PAINT), 1);
  EXPECT_EQ(pixel(150, 150), kWhite);  // erased with the class brush
}

TEST_F(GdiTest, ObjectsAndTheirSelection) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(a, 3, 2);
  BITMAP bm;
  ASSERT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // A compatible bitmap does not expose its pixels, unlike a DIB section.
  EXPECT_EQ(bm.bmBits, nullptr);

  // A new memory DC already holds a bitmap, so the first selection returns a handle and not null.
  HGDIOBJ initial = SelectObject(a, bitmap);
  EXPECT_NE(initial, nullptr);
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);  // a bitmap is in one DC at a time

  // Deleting a selected bitmap takes its handle away; the DC still draws on it.
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  RECT r{0, 0, 3, 2};
  EXPECT_TRUE(FillRect(a, &r, brush));
  EXPECT_EQ(GetPixel(a, 2, 1), RGB(1, 2, 3));
  // Valid x values run from 0 to 2, so x = 3 is just outside the bitmap.
  EXPECT_EQ(GetPixel(a, 3, 1), CLR_INVALID);

  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  // Deleting a stock object reports success but has no effect.
  EXPECT_TRUE(DeleteObject(black));
  EXPECT_EQ(GetObjectType(black), OBJ_BRUSH);  // stock objects stay
  DeleteObject(brush);
  DeleteDC(a);
  DeleteDC(b);
  // The handle died with the first DeleteDC, so a second one fails.
  EXPECT_FALSE(DeleteDC(a));
}

TEST_F(GdiTest, CreatingAndDeletingLeavesNothingBehind) {
  plat::gui::Counts before{};
  for (int i = 0; i < 10; ++i) {
    if (i == 1) before = plat::gui::counts();  // the stock objects exist from the first round on
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ old = SelectObject(dc, bitmap);
    LOGFONTW spec{};
    HFONT font = CreateFontIndirectW(&spec);
    SelectObject(dc, font);
    // Puts back the old bitmap but leaves the font selected, so the font is deleted while the DC
    // still holds it. The counts must come out even all the same.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteObject(font);
    DeleteDC(dc);
    ReleaseDC(nullptr, GetDC(nullptr));
  }
  auto after = plat::gui::counts();
  EXPECT_EQ(after.dcs, before.dcs);
  EXPECT_EQ(after.objects, before.objects);
}

TEST_F(GdiTest, TwoThreadsDrawingIntoOneDcAndTheScreenKeepEveryPixelWhole) {
  Canvas canvas(64, 64);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  std::atomic<bool> go{false};
  // Text goes only to the screen, so the canvas can hold nothing but red, blue and its initial
  // zero.
  auto painter = [&](HBRUSH brush, int offset) {
    while (!go) std::this_thread::yield();
    LOGFONTW spec{};
    spec.lfHeight = 12;
    for (int i = 0; i < 200; ++i) {
      // The left edge stays within 0 to 31 and the width is 32, so the exclusive right edge is at
      // most 63. Column 63 is never filled, which is why the final check also accepts 0.
      RECT r{(i + offset) % 32, 0, (i + offset) % 32 + 32, 64};
      FillRect(canvas.dc, &r, brush);
      HDC screen = GetDC(nullptr);
      BitBlt(screen, offset, 0, 64, 64, canvas.dc, 0, 0, SRCCOPY);
      HFONT font = CreateFontIndirectW(&spec);
      HGDIOBJ previous = SelectObject(screen, font);
      RECT text{0, 0, 200, 40};
      DrawTextW(screen, u"abc", -1, &text, DT_LEFT);
      SelectObject(screen, previous);
      DeleteObject(font);
      ReleaseDC(nullptr, screen);
    }
  };
  std::thread a(painter, red, 0), b(painter, blue, 7);
  // Releases both painters together, once both threads exist, so that their loops overlap.
  go = true;
  a.join();
  b.join();
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint32_t p = canvas.at(x, y);
      // A pixel mixing both fills, such as 0xFF00FF, would mean that a write was torn.
      EXPECT_TRUE(p == kRed || p == kBlue || p == 0) << x << "," << y << " " << std::hex << p;
    }
  }
  DeleteObject(red);
  DeleteObject(blue);
}

}  // namespace
