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

// The order counts, since the first test compares it with the order in the archive. The stored
// button names end in .BMP while the screen asks for .bmp, so the lookup has to ignore case. Sizes
// include row padding: mb_bg.bmp has 550 * 3 = 1650 bytes a row, padded to 1652, and 1652 * 338 +
// 54 = 558430. The other images are two bytes longer than such a sum, palette included.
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
  struct Stored {
    std::string name;
    uLong method;
    std::uint64_t size;
    bool operator==(const Stored&) const = default;
  };
  unzFile zip = unzOpen64(UI_BITMAP_ARCHIVE);
  ASSERT_NE(zip, nullptr);
  std::vector<Stored> stored;
  std::vector<uLong> dates;
  // The loop ends at the last entry and also on an error; a list cut short then fails the
  // comparison with the expected one.
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[256];
    ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    stored.push_back({name, info.compression_method, info.uncompressed_size});
    dates.push_back(info.dosDate);
  }
  unzClose(zip);
  std::vector<Stored> expected;
  // Method 8 is deflate in the ZIP format.
  for (const ImageFormat& f : kImages) expected.push_back({f.stored, 8, f.bytes});
  EXPECT_TRUE(stored == expected);
  // The comparison above already decides the result, the number of entries included; this loop
  // only names the entries that differ, and stops at the end of the shorter list.
  for (std::size_t i = 0; i < stored.size() && i < expected.size(); ++i)
    EXPECT_TRUE(stored[i] == expected[i]) << stored[i].name << " " << stored[i].method << " " << stored[i].size;
  // With no entries the body never runs, so front() is not called on an empty vector.
  for (uLong d : dates) EXPECT_EQ(d, dates.front()) << "one fixed time, so the archive is the same on every build";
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
    // Three equal counts, 237 for the background, rule out both unused entries and repeated ones,
    // since equal colours collapse into one in the set.
    if (format.bits == 8) {
      EXPECT_EQ(image.colourCount, format.colours);
      EXPECT_EQ(image.indicesUsed.size(), format.colours) << "every palette entry is used";
      EXPECT_EQ(image.colours().size(), format.colours) << "and every entry is a colour of its own";
    }
  }
}

}  // namespace
}  // namespace resources_test
