// CCeBitmap: BMP decoding (colour tables, bit fields, row sizes, truncation, bounds) and drawing.
#include <array>

#include "bitmap.h"
#include "bmp_builder.h"
#include "widget_test.h"

namespace {

class BitmapTest : public WidgetTest {
 protected:
  // Loads and draws the image at the canvas origin.
  int load_and_draw(CCeBitmap& b, const std::vector<uint8_t>& file, int width, int height) {
    // Load's result is passed on, and a refused image is not drawn, so callers can assert on the
    // result before they look at pixels.
    int loaded = b.Load(file.data(), static_cast<DWORD>(file.size()));
    if (loaded) b.Draw(canvas.dc, RECT{0, 0, width, height});
    return loaded;
  }
};

// `index` is called with y = 0 as the top row on screen. `used` goes into the header apart from
// the palette's real length, so a test can state 0 and still supply 256 entries. The height must
// be positive, as the row order below is bottom-up.
std::vector<uint8_t> indexed8(int width, int height, std::vector<uint32_t> palette, DWORD used,
                              std::function<uint8_t(int x, int y)> index) {
  bmp::Image image;
  image.width = width;
  image.height = height;
  image.bits = 8;
  image.colours_used = used;
  image.table = std::move(palette);
  image.paint = [=](uint8_t* pixels, size_t stride, int rows) {
    for (int r = 0; r < rows; ++r) {
      // The first stored row is the bottom one: with 5 rows, r = 0 asks for y = 4 and r = 4 for y
      // = 0.
      for (int x = 0; x < width; ++x) pixels[r * stride + x] = index(x, rows - 1 - r);
    }
  };
  return bmp::build(image);
}

std::vector<uint32_t> grey_palette(int n) {
  std::vector<uint32_t> p(n);
  // The multiplication copies i into all three colour bytes, so entry 236 is 0xECECEC. This holds
  // up to i = 255.
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint32_t>(i) * 0x010101;
  return p;
}

TEST_F(BitmapTest, AFileThatIsNotABitmapIsRefused) {
  std::vector<uint8_t> file = bmp::solid(2, 2, 0xFF0000);
  // The signature is 'B' then 'M'; this makes it "MM" and leaves the rest of the file valid, so
  // only the signature can be the cause of the refusal.
  file[0] = 'M';
  CCeBitmap b;
  EXPECT_EQ(b.Load(file.data(), static_cast<DWORD>(file.size())), 0);
  EXPECT_TRUE(lines.seen("Not a bitmap file"));
  // Ten bytes cannot hold even the 14-byte file header.
  EXPECT_EQ(b.Load(file.data(), 10), 0);
  EXPECT_EQ(b.memoryDc, nullptr);
}

TEST_F(BitmapTest, ColoursUsedSetsTheSizeOfTheColourTable) {
  // 237 colours: the table ends after 237 entries, so index 240 has no colour (black).
  CCeBitmap used237;
  // Index 236 is the last one with a colour. Index 5 after the missing colour shows that the
  // pixels behind it are still read from the right place.
  ASSERT_EQ(load_and_draw(used237, indexed8(3, 1, grey_palette(237), 237,
                                            [](int x, int) { return std::array<uint8_t, 3>{236, 240, 5}[x]; }),
                          3, 1),
            1);
  EXPECT_EQ(canvas.at(0, 0), 0xECECECu);
  EXPECT_EQ(canvas.at(1, 0), 0u);
  EXPECT_EQ(canvas.at(2, 0), 0x050505u);

  // 0 colours used: all 256 entries.
  CCeBitmap full;
  ASSERT_EQ(load_and_draw(full, indexed8(1, 1, grey_palette(256), 0, [](int, int) { return 255; }), 1, 1), 1);
  EXPECT_EQ(canvas.at(0, 0), 0xFFFFFFu);
}

TEST_F(BitmapTest, SixteenBitImagesAreReadAsFiveSixFiveWhateverTheirMasks) {
  bmp::Image image;
  image.width = 2;
  image.height = 1;
  image.bits = 16;
  image.compression = BI_BITFIELDS;
  image.table = {0x7C00, 0x03E0, 0x001F};  // the file says 5-5-5
  image.paint = [](uint8_t* p, size_t, int) {
    // Two pixels of 16 bits fill exactly one 4-byte row, so no padding is needed.
    const uint16_t values[] = {0x7C00, 0xFFFF};
    std::memcpy(p, values, sizeof values);
  };
  CCeBitmap b;
  ASSERT_EQ(load_and_draw(b, bmp::build(image), 2, 1), 1);
  // 0x7C00 is 01111 100000 00000 in 5-6-5: 15 * 255 / 31 gives 0x7B and 32 * 255 / 63 rounds to
  // 0x82. Read by the file's own masks it would be pure red, 0xFF0000.
  EXPECT_EQ(canvas.at(0, 0), 0x7B8200u);  // 0x7C00 as 5-6-5: red 15/31, green 32/63
  EXPECT_EQ(canvas.at(1, 0), 0xFFFFFFu);
}

TEST_F(BitmapTest, RowsArePaddedToFourBytes) {
  // 550 pixels of 24 bits: rows of 1652 bytes.
  CCeBitmap wide;
  auto wide_file = bmp::rgb24(550, 3, [](int x, int y) -> uint32_t {
    // The last column has a different colour in each row. A reader that stepped by the unpadded
    // 1650 bytes would slip 2 bytes further with every row and miss these marks.
    const uint32_t last[] = {0xFF0000, 0x0000FF, 0xFFFF00};
    if (x == 549) return last[y];
    return x == 0 ? 0x00FF00 : 0;
  });
  ASSERT_EQ(wide_file.size(), 54u + 1652u * 3);
  ASSERT_EQ(load_and_draw(wide, wide_file, 550, 3), 1);
  EXPECT_EQ(wide.width, 550);
  EXPECT_EQ(canvas.at(549, 0), 0xFF0000u);
  EXPECT_EQ(canvas.at(549, 1), 0x0000FFu);
  EXPECT_EQ(canvas.at(549, 2), 0xFFFF00u);
  EXPECT_EQ(canvas.at(0, 2), 0x00FF00u);
  EXPECT_EQ(canvas.at(548, 1), 0u);

  // One pixel of 8 bits: rows of 4 bytes; bottom-up, so the first row in the file is drawn last.
  CCeBitmap column;
  auto column_file = indexed8(1, 5, {0x110000, 0x220000, 0x330000, 0x440000, 0x550000}, 5,
                              [](int, int y) { return static_cast<uint8_t>(y); });
  // Headers of 54 bytes, five palette entries of 4 bytes and five rows padded from 1 byte to 4.
  ASSERT_EQ(column_file.size(), 54u + 20u + 4u * 5);
  ASSERT_EQ(load_and_draw(column, column_file, 1, 5), 1);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(canvas.at(0, y), 0x110000u * (y + 1)) << y;
}

TEST_F(BitmapTest, TheSizeFieldLimitsThePixelBytes) {
  // 4x4, 24 bits: rows of 12 bytes. The size field allows two rows: the bottom half.
  auto file = bmp::solid(4, 4, 0x00FF00);
  // 54 + 24 = 78, while the whole file has 102 bytes. Offset 2 in the file header holds the size
  // field.
  DWORD allowed = 54 + 2 * 12;
  std::memcpy(file.data() + 2, &allowed, 4);
  CCeBitmap b;
  ASSERT_EQ(load_and_draw(b, file, 4, 4), 1);
  EXPECT_EQ(canvas.at(0, 3), 0x00FF00u);
  EXPECT_EQ(canvas.at(3, 2), 0x00FF00u);
  // Row 1 on screen is the third stored row, beyond the limit: it stays black and the load still
  // succeeds.
  EXPECT_EQ(canvas.at(0, 1), 0u);
}

TEST_F(BitmapTest, HeadersAndPixelsOutsideTheBufferAreRefused) {
  // `damage` may change the bytes, the size handed to Load, or both; `loads` is the result
  // expected from Load.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&, DWORD& size)> damage;
    int loads;
  };
  auto set_dword = [](std::vector<uint8_t>& f, size_t at, DWORD v) { std::memcpy(f.data() + at, &v, 4); };
  // The offsets patched are those of the BMP headers: 2 file size, 10 start of the pixels, 14 info
  // header size, 18 width, 22 height. The undamaged file has 54 + 1024 + 6 * 8 = 1126 bytes, so a
  // size of 154 ends inside the colour table.
  const Case cases[] = {
      {"whole file", [](std::vector<uint8_t>&, DWORD&) {}, 1},
      {"info header cut", [](std::vector<uint8_t>&, DWORD& size) { size = 40; }, 0},
      {"colour table cut", [](std::vector<uint8_t>&, DWORD& size) { size = 54 + 100; }, 0},
      {"bits offset beyond the end", [&](std::vector<uint8_t>& f, DWORD&) { set_dword(f, 10, 100000); }, 0},
      {"pixels run past the end",
       [&](std::vector<uint8_t>& f, DWORD& size) {
         // Eight bytes are one whole row here. Unlike a small size field, which only limits what
         // is read, a buffer too short for what the headers claim is refused.
         size -= 8;  // the size field still claims the whole file
         (void)f;
       },
       0},
      {"size field larger than the file", [&](std::vector<uint8_t>& f, DWORD&) { set_dword(f, 2, 0x7FFFFFFF); }, 1},
      {"no width", [&](std::vector<uint8_t>& f, DWORD&) { set_dword(f, 18, 0); }, 0},
      {"huge height", [&](std::vector<uint8_t>& f, DWORD&) { set_dword(f, 22, 0x7FFFFFFF); }, 0},
      {"small header size", [&](std::vector<uint8_t>& f, DWORD&) { set_dword(f, 14, 12); }, 0},
  };
  for (const Case& c : cases) {
    auto file = indexed8(6, 6, grey_palette(256), 0, [](int x, int y) { return static_cast<uint8_t>(x + y); });
    DWORD size = static_cast<DWORD>(file.size());
    c.damage(file, size);
    CCeBitmap b;
    EXPECT_EQ(b.Load(file.data(), size), c.loads) << c.name;
  }
}

TEST_F(BitmapTest, TopDownImagesAreDrawnTheRightWayUp) {
  // A negative height stores the top row first. The loaded bitmap is expected to report the height
  // as 3, without the sign.
  auto file = bmp::rgb24(2, -3, [](int, int y) { return y == 0 ? 0xFF0000u : 0x0000FFu; });
  CCeBitmap b;
  ASSERT_EQ(load_and_draw(b, file, 2, 3), 1);
  EXPECT_EQ(b.height, 3);
  EXPECT_EQ(canvas.at(1, 0), 0xFF0000u);
  EXPECT_EQ(canvas.at(1, 2), 0x0000FFu);
}

TEST_F(BitmapTest, DrawCopiesWithoutScalingAndDrawTransparentScalesLeavingOutMagenta) {
  auto file = bmp::rgb24(4, 2, [](int x, int) { return x < 2 ? 0xFF00FFu : 0x00FF00u; });
  CCeBitmap b;
  ASSERT_EQ(b.Load(file.data(), static_cast<DWORD>(file.size())), 1);
  // A background that is neither black nor one of the image's colours tells untouched pixels from
  // drawn ones.
  std::fill(canvas.bits, canvas.bits + 800 * 480, 0x123456u);
  b.Draw(canvas.dc, RECT{10, 10, 12, 11});  // the top-left 2x1 only
  // Draw treats magenta like any other colour; only DrawTransparent leaves it out.
  EXPECT_EQ(canvas.at(10, 10), 0xFF00FFu);
  EXPECT_EQ(canvas.at(12, 10), 0x123456u);

  b.DrawTransparent(canvas.dc, RECT{100, 100, 108, 104});  // twice the size
  EXPECT_EQ(canvas.at(100, 100), 0x123456u);
  EXPECT_EQ(canvas.at(103, 103), 0x123456u);
  // At twice the size, image columns 0 and 1 cover x = 100 to 103 and columns 2 and 3 cover 104 to
  // 107. The right edge, 108, is outside the rectangle.
  EXPECT_EQ(canvas.at(104, 100), 0x00FF00u);
  EXPECT_EQ(canvas.at(107, 103), 0x00FF00u);
  EXPECT_EQ(canvas.at(108, 100), 0x123456u);
}

TEST_F(BitmapTest, DeletingABitmapReleasesItsObjects) {
  // Taken after the fixture is set up, so its own objects are in both counts and cancel out. The
  // inner block below ends the bitmap's life before the second count.
  auto before = plat::gui::counts();
  auto file = bmp::solid(8, 8, 0xFF);
  {
    CCeBitmap b;
    ASSERT_EQ(b.Load(file.data(), static_cast<DWORD>(file.size())), 1);
    EXPECT_EQ(b.dibSection, nullptr);  // only needed while loading
    // If the second load did not free the objects of the first, the counts at the end would come
    // out higher.
    ASSERT_EQ(b.Load(file.data(), static_cast<DWORD>(file.size())), 1);  // loading again replaces
  }
  EXPECT_TRUE(lines.seen("CCeBitmap::~CCeBitmap ()"));
  auto after = plat::gui::counts();
  EXPECT_EQ(after.dcs, before.dcs);
  EXPECT_EQ(after.objects, before.objects);
}

}  // namespace
