// The archive holds the eight images with the names, sizes and formats the screen expects.
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include "archive_reader.h"

namespace resources_test {
namespace {

struct ImageFormat {
  const char* stored;  // name in the archive
  const WCHAR* asked;  // name the screen asks for
  std::size_t bytes;
  int width, height, bits;
  std::size_t colours;  // 8-bit only
};

const ImageFormat kImages[] = {
    {"mb_bg.bmp", u"mb_bg.bmp", 558430, 550, 338, 24, 0},
    {"mb_no_nor.BMP", u"mb_no_nor.bmp", 24608, 124, 66, 24, 0},
    {"mb_no_pre.BMP", u"mb_no_pre.bmp", 24608, 124, 66, 24, 0},
    {"mb_ok_nor.BMP", u"mb_ok_nor.bmp", 25400, 127, 66, 24, 0},
    {"mb_ok_pre.BMP", u"mb_ok_pre.bmp", 25400, 127, 66, 24, 0},
    {"setting_close_bg.bmp", u"setting_close_bg.bmp", 1152056, 800, 480, 24, 0},
    {"setting_update_bg2.bmp", u"setting_update_bg2.bmp", 385004, 800, 480, 8, 237},
    {"setting_update_loading_pre.bmp", u"setting_update_loading_pre.bmp", 96, 1, 5, 8, 5},
};

TEST(UiBitmapArchive, HoldsTheEightImagesDeflatedWithOneFixedTime) {
  unzFile zip = unzOpen64(UI_BITMAP_ARCHIVE);
  ASSERT_NE(zip, nullptr);
  std::vector<std::string> names;
  std::vector<uLong> dates;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[256];
    ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    const ImageFormat& format = kImages[names.size() < 8 ? names.size() : 7];
    EXPECT_EQ(info.compression_method, 8u) << name;
    EXPECT_EQ(info.uncompressed_size, format.bytes) << name;
    names.push_back(name);
    dates.push_back(info.dosDate);
  }
  unzClose(zip);
  std::vector<std::string> expected;
  for (const ImageFormat& s : kImages) expected.push_back(s.stored);
  EXPECT_EQ(names, expected);
  for (uLong d : dates) EXPECT_EQ(d, dates.front());
}

TEST(UiBitmapArchive, TheScreenFindsEveryImageByItsLowerCaseName) {
  for (const ImageFormat& format : kImages) {
    SCOPED_TRACE(format.stored);
    std::vector<std::uint8_t> bytes = ExtractImage(format.asked);
    BmpImage image;
    std::string error;
    ASSERT_TRUE(ReadBmp(bytes, &image, &error)) << error;
    EXPECT_EQ(bytes.size(), format.bytes);
    EXPECT_EQ(image.fileSize, format.bytes);
    EXPECT_EQ(image.infoSize, 40u);
    EXPECT_EQ(image.width, format.width);
    EXPECT_EQ(image.height, format.height) << "positive: bottom-up";
    EXPECT_EQ(image.bits, format.bits);
    if (format.bits == 8) {
      EXPECT_EQ(image.colourCount, format.colours);
      EXPECT_EQ(image.indicesUsed.size(), format.colours) << "every palette entry is used";
      EXPECT_EQ(image.colours().size(), format.colours) << "and every entry is a colour of its own";
    }
  }
}

}  // namespace
}  // namespace resources_test
