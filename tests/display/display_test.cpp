// The display: backends, PNG screenshots, and a snapshot of Korean text in the message box
// body of the update screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/sys/clock.h"
#include "platform/sys/display.h"
#include "platform/sys/gui.h"
#include "platform/sys/screen.h"
#include "platform/windows.h"
#include "temp_profile.h"

namespace {

namespace display = plat::display;

// The screen and the window state belong to the whole process, so they are reset on both sides of
// a test. The display is stopped before that reset, also after tests that never started one.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::gui::reset(); }
  void TearDown() override {
    display::stop();
    plat::gui::reset();
  }
  std::string path(const char* name) const { return (dir_.path() / name).string(); }
  testing_support::TempDir dir_;
};

TEST_F(DisplayTest, TheHeadlessBackendStartsAndUnknownOnesAreRefused) {
  std::string error;
  EXPECT_TRUE(display::start("headless", &error)) << error;
  EXPECT_EQ(display::current(), "headless");
  EXPECT_FALSE(display::start("framebuffer", &error));
  // The message must name both the refused backend and one that could be used.
  EXPECT_NE(error.find("framebuffer"), std::string::npos);
  EXPECT_NE(error.find("headless"), std::string::npos);
  display::stop();
  EXPECT_EQ(display::current(), "");
  auto names = display::backends();
  EXPECT_NE(std::find(names.begin(), names.end(), "headless"), names.end());
}

TEST_F(DisplayTest, AScreenshotHoldsExactlyTheScreensPixels) {
  HDC screen = GetDC(nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  // The right and bottom edges are exclusive: this fills columns 100 to 299 and rows 50 to 59.
  RECT r{100, 50, 300, 60};
  FillRect(screen, &r, brush);
  // The very last pixel, so a picture that is cut short or shifted by a row or column is noticed.
  SetPixel(screen, 799, 479, RGB(255, 255, 255));
  ReleaseDC(nullptr, screen);
  DeleteObject(brush);

  std::string error;
  ASSERT_TRUE(display::write_png(path("screen.png"), &error)) << error;
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(display::read_png(path("screen.png"), &pixels, &width, &height, &error)) << error;
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(pixels, plat::screen().copy());
  // Row 55, column 150 lies inside the rectangle. The screen keeps red in the high byte, so 10,
  // 20, 30 reads 0x0A141E, whereas a COLORREF keeps red in the low byte.
  EXPECT_EQ(pixels[55 * 800 + 150], 0x0A141Eu);
  EXPECT_EQ(pixels[479 * 800 + 799], 0xFFFFFFu);
  // The folder does not exist, and writing must fail with a message, not create it.
  EXPECT_FALSE(display::write_png(path("missing/dir/x.png"), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(DisplayTest, ChangedAreasAreReportedForPresenting) {
  // Drops changes left from before, so that only the fill below is counted.
  plat::screen().take_changed();
  HDC screen = GetDC(nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
  RECT r{10, 10, 20, 20};
  FillRect(screen, &r, brush);
  ReleaseDC(nullptr, screen);
  DeleteObject(brush);
  auto changed = plat::screen().take_changed();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_TRUE(EqualRect(&changed[0], &r));
  // Taking the list also empties it, so an area is not presented twice.
  EXPECT_TRUE(plat::screen().take_changed().empty());
}

// The body of a message box: white, bold, 24-pixel Hangul on the dark panel, centred and
// wrapped in 250, 180, 650, 340 as the update screen draws it.
TEST_F(DisplayTest, KoreanMessageTextIsCentredAndWrappedInItsBox) {
  constexpr RECT kBody{250, 180, 650, 340};
  constexpr uint32_t kPanel = 0x202040;
  HDC screen = GetDC(nullptr);
  HBRUSH panel = CreateSolidBrush(RGB(0x20, 0x20, 0x40));
  // Larger than the body on every side, so text running out of the body still lands on the panel
  // and is measured as ink.
  RECT box{125, 89, 675, 427};
  FillRect(screen, &box, panel);
  LOGFONTW spec{};
  spec.lfHeight = 24;
  spec.lfWeight = FW_BOLD;
  spec.lfCharSet = DEFAULT_CHARSET;
  spec.lfQuality = ANTIALIASED_QUALITY;
  std::u16string face = u"아리따SB";
  // Copies no terminator; the zeroed structure supplies it.
  std::copy(face.begin(), face.end(), spec.lfFaceName);
  HFONT font = CreateFontIndirectW(&spec);
  HGDIOBJ previous = SelectObject(screen, font);
  // An opaque background would paint light boxes behind the glyphs, and these would count as ink.
  SetBkMode(screen, TRANSPARENT);
  SetTextColor(screen, RGB(255, 255, 255));
  RECT body = kBody;
  const WCHAR* text = u"SD카드에 업그레이드 파일이 존재하지 않습니다. 올바른 SD카드를 삽입해 주십시오.";
  int height = DrawTextW(screen, text, -1, &body, DT_CENTER | DT_WORDBREAK);
  // A font has to be out of the device context before it is deleted.
  SelectObject(screen, previous);
  DeleteObject(font);
  DeleteObject(panel);
  ReleaseDC(nullptr, screen);

  std::string error;
  std::string shot = path("korean.png");
  ASSERT_TRUE(display::write_png(shot, &error)) << error;
  // Optional: keeps a copy for looking at. The folder must already exist, or the copy throws.
  if (const char* keep = std::getenv("DEVSW_KEEP_SHOTS")) {
    std::filesystem::copy_file(shot, std::filesystem::path(keep) / "korean_message.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<uint32_t> pixels;
  int width = 0, h = 0;
  ASSERT_TRUE(display::read_png(shot, &pixels, &width, &h, &error)) << error;

  // Ink: pixels brighter than the panel.
  RECT ink{800, 480, 0, 0};
  std::set<int> ink_rows;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 800; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y) * 800 + x];
      // The low byte is blue, 0x40 on the panel and 0xFF in full text. A half-covered edge pixel,
      // about 0x9F, counts as ink; a quarter-covered one, about 0x6F, does not.
      if (p == kPanel || p == 0 || (p & 0xFF) < 0x80) continue;
      // The added 1 makes right and bottom exclusive, like the edges of the body they are compared
      // with.
      ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                 std::max<LONG>(ink.bottom, y + 1)};
      ink_rows.insert(y);
    }
  }
  // Without ink the rectangle keeps its inverted start, left 800 and right 0, which would satisfy
  // several of the checks below.
  ASSERT_LT(ink.left, ink.right) << "no text was drawn";
  EXPECT_GE(ink.left, kBody.left);
  EXPECT_LE(ink.right, kBody.right);
  EXPECT_GE(ink.top, kBody.top);
  EXPECT_LE(ink.bottom, kBody.bottom);
  EXPECT_NEAR((ink.left + ink.right) / 2, (kBody.left + kBody.right) / 2, 6);
  // Wrapped: at least three bands of ink separated by empty rows.
  int bands = 0;
  // A band is counted at its first row, one with ink below a row without. Ink in rows 190 to 210
  // and 215 to 235 gives 2.
  for (int y = kBody.top; y < kBody.bottom; ++y) bands += ink_rows.count(y) && !ink_rows.count(y - 1);
  EXPECT_GE(bands, 3);
  EXPECT_GE(height, 3 * 24);
}

}  // namespace
