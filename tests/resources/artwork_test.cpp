// The artwork fits the screen that draws it: track and bar line up, the box frame and its
// buttons blend into each other, and the images are rebuilt byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>

#include "program_run.h"
#include "archive_reader.h"
#include "temp_profile.h"

namespace resources_test {
namespace {

// Screen rectangles (left, top, right, bottom; right and bottom exclusive).
constexpr int kTrack[4] = {132, 257, 669, 262};
constexpr int kBox[2] = {125, 89};
// The button corners are screen positions too; inside the frame the OK button starts at 213 - 125
// = 88 across and 360 - 89 = 271 down.
constexpr int kOk[2] = {213, 360};
constexpr int kNo[2] = {461, 360};
constexpr Pixel kKeyColour{255, 0, 255};

TEST(UiArtwork, ProgressTrackLinesUpWithTheBarColumn) {
  BmpImage background = LoadImage(u"setting_update_bg2.bmp");
  BmpImage column = LoadImage(u"setting_update_loading_pre.bmp");
  ASSERT_EQ(background.pixels.size(), 800u * 480u);
  // The track is 262 - 257 = 5 rows high, so a column of any other height would leave a gap or
  // spill over the edge.
  ASSERT_EQ(column.height, kTrack[3] - kTrack[1]) << "one column fills the track's height";

  // One corner pixel stands for the whole empty track; the loop below proves that the rest has the
  // same colour.
  const Pixel empty = background.at(kTrack[0], kTrack[1]);
  for (int y = kTrack[1]; y < kTrack[3]; ++y)
    for (int x = kTrack[0]; x < kTrack[2]; ++x) ASSERT_EQ(background.at(x, y), empty) << x << "," << y;
  // The pixels just outside must differ, which pins the rectangle exactly: if the drawn track were
  // one row higher or lower, one of these rows would still have the empty colour.
  for (int x = kTrack[0]; x < kTrack[2]; ++x) {
    EXPECT_NE(background.at(x, kTrack[1] - 1), empty) << "edge above at x " << x;
    EXPECT_NE(background.at(x, kTrack[3]), empty) << "edge below at x " << x;
  }
  for (int y = kTrack[1]; y < kTrack[3]; ++y) {
    EXPECT_NE(background.at(kTrack[0] - 1, y), empty) << "left end";
    EXPECT_NE(background.at(kTrack[2], y), empty) << "right end";
  }

  for (int y = 0; y < column.height; ++y) {
    Pixel p = column.at(0, y);
    EXPECT_GT(p.b, p.g + 60) << "purple, row " << y;
    EXPECT_GT(p.r, p.g) << "purple, row " << y;
    EXPECT_GT(p.luma(), empty.luma() + 30) << "the filled bar stands out from the empty track";
    if (y > 0) {
      // Only row 0 is compared with the others; the lower rows may come in any order of
      // brightness.
      EXPECT_GT(column.at(0, 0).luma(), p.luma()) << "top row lightest";
    }
  }
}

TEST(UiArtwork, MessageBoxFrameIsADarkPanelWithoutTheKeyColour) {
  BmpImage frame = LoadImage(u"mb_bg.bmp");
  BmpImage background = LoadImage(u"setting_update_bg2.bmp");
  ASSERT_FALSE(frame.pixels.empty());
  // A frame pixel of this colour would be left out when drawn and show as a hole in the box.
  EXPECT_FALSE(frame.colours().count(kKeyColour)) << "drawn with 0xFF00FF as the transparent colour";
  EXPECT_LT(frame.meanLuma(0, 0, frame.width, frame.height), 60);
  // The rounded corners show the background the box covers.
  EXPECT_EQ(frame.at(0, 0), background.at(kBox[0], kBox[1]));
  // The last pixel lies at width - 1 and height - 1: a frame 550 wide and 338 high ends at column
  // 125 + 549 = 674 and row 89 + 337 = 426.
  EXPECT_EQ(frame.at(frame.width - 1, frame.height - 1),
            background.at(kBox[0] + frame.width - 1, kBox[1] + frame.height - 1));
}

TEST(UiArtwork, ButtonsSitOnTheFrameAndShowTheirPress) {
  BmpImage frame = LoadImage(u"mb_bg.bmp");
  struct Button {
    const WCHAR* normal;
    const WCHAR* pressed;
    const int* at;
  };
  for (const Button& b : {Button{u"mb_ok_nor.bmp", u"mb_ok_pre.bmp", kOk}, Button{u"mb_no_nor.bmp", u"mb_no_pre.bmp", kNo}}) {
    BmpImage normal = LoadImage(b.normal);
    BmpImage pressed = LoadImage(b.pressed);
    SCOPED_TRACE(normal.width);
    // Both states must have one size, because the loops below index the two images with the same
    // coordinates.
    ASSERT_EQ(normal.width, pressed.width);
    ASSERT_EQ(normal.height, pressed.height);
    EXPECT_FALSE(normal.colours().count(kKeyColour));
    // Drawn opaquely over the frame: the images' outer rows are the frame's own pixels.
    int fx = b.at[0] - kBox[0], fy = b.at[1] - kBox[1];
    for (int x = 0; x < normal.width; ++x) {
      // The normal image is checked along its top row and the pressed one along its bottom row, so
      // each image has one edge compared with the frame.
      EXPECT_EQ(normal.at(x, 0), frame.at(fx + x, fy)) << "top row, x " << x;
      EXPECT_EQ(pressed.at(x, normal.height - 1), frame.at(fx + x, fy + normal.height - 1)) << "bottom row, x " << x;
    }
    // A light label in the middle, and a darker face when pressed.
    int labelInk = 0;
    // Counts the bright pixels away from the button's edges. For a button 124 wide that is 84
    // columns by 35 rows, 2940 pixels, of which more than 60 must be label.
    for (int y = 15; y < 50; ++y)
      for (int x = 20; x < normal.width - 20; ++x) labelInk += normal.at(x, y).luma() > 200;
    EXPECT_GT(labelInk, 60);
    // The same inner area is averaged for both states, so the borders do not dilute the
    // difference; the pressed face must be more than 10 luma steps darker.
    EXPECT_LT(pressed.meanLuma(8, 10, normal.width - 8, 52), normal.meanLuma(8, 10, normal.width - 8, 52) - 10);
  }
}

TEST(UiArtwork, ClosingImageIsAScreenOfItsOwn) {
  BmpImage closing = LoadImage(u"setting_close_bg.bmp");
  BmpImage background = LoadImage(u"setting_update_bg2.bmp");
  // The loop indexes both images by one counter, so unequal sizes have to end the test here.
  ASSERT_EQ(closing.pixels.size(), background.pixels.size());
  std::size_t differing = 0, light = 0;
  for (std::size_t i = 0; i < closing.pixels.size(); ++i) {
    differing += !(closing.pixels[i] == background.pixels[i]);
    light += closing.pixels[i].luma() > 200;
  }
  // More than a twentieth must differ: of 800 * 480 = 384000 pixels, over 19200.
  EXPECT_GT(differing, closing.pixels.size() / 20);
  EXPECT_GT(light, 1000u) << "it says what happens";
}

TEST(UiArtwork, IconIsOne32BitImage) {
  std::vector<std::uint8_t> icon = ReadFileBytes(UI_ICON);
  // 22 bytes are the 6-byte icon header and one 16-byte directory entry; the reads below go up to
  // byte 21.
  ASSERT_GE(icon.size(), 22u);
  EXPECT_EQ(icon[0] | icon[1] << 8, 0);
  EXPECT_EQ(icon[2] | icon[3] << 8, 1) << "an icon, not a cursor";
  EXPECT_EQ(icon[4] | icon[5] << 8, 1);
  EXPECT_EQ(icon[6], 32);
  EXPECT_EQ(icon[7], 32);
  EXPECT_EQ(icon[12] | icon[13] << 8, 32) << "bits per pixel";
  std::uint32_t size = icon[14] | icon[15] << 8 | icon[16] << 16 | static_cast<std::uint32_t>(icon[17]) << 24;
  std::uint32_t offset = icon[18] | icon[19] << 8 | icon[20] << 16 | static_cast<std::uint32_t>(icon[21]) << 24;
  // The image data ends exactly where the file does, so nothing follows the one image.
  EXPECT_EQ(offset + size, icon.size());
}

TEST(UiArtwork, RedrawingGivesTheSameBytes) {
  testing_support::TempDir temp;
  std::string zip = (temp.path() / "again.zip").string(), ico = (temp.path() / "again.ico").string();
  std::string command = std::string("'") + UI_ARTWORK_TOOL + "' '" + zip + "' '" + ico + "'";
  // The tool must succeed first, or the comparisons below would read files that are missing or
  // half written.
  ASSERT_EQ(testing_support::RunProgram(command).status, 0);
  EXPECT_TRUE(ReadFileBytes(zip) == BitmapArchive());
  EXPECT_TRUE(ReadFileBytes(ico) == ReadFileBytes(UI_ICON));
}

}  // namespace
}  // namespace resources_test
