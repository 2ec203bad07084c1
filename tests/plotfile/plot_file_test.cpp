// A picture file is whole or absent: PNG or SVG by the name or as asked, written under a
// temporary name and renamed; a place that cannot be written fails with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "picture_files.h"
#include "plot_file.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 200;

// A red square at (40, 40) on the white page, and a label.
void Draw(plotfile::Canvas& canvas) {
  canvas.Ink({200, 20, 20});
  canvas.Rect(40, 40, 60, 60);
  canvas.Ink({30, 30, 30});
  canvas.Text(120, 70, "Block 992 (3 blocks)", 13);
}

struct WriteCase {
  const char* name;
  const char* file;  // inside the test's folder
  bool as_svg;       // asked for SVG whatever the name
  bool ok;
  const char* error;  // the reason given when not ok
  bool svg;           // what the file is when ok
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class PlotFileTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PlotFileTest, WritesTheWholePictureOrNothing) {
  const WriteCase& c = GetParam();
  testing_support::TempDir dir;
  fs::create_directory(dir.path() / "a folder");
  const fs::path file = dir.path() / c.file;
  std::string error;
  const plotfile::Format format = c.as_svg ? plotfile::Format::kSvg : plotfile::FormatOf(file);
  EXPECT_EQ(plotfile::WritePicture(file, format, kWidth, kHeight, Draw, &error), c.ok) << error;
  if (!c.ok) {
    EXPECT_EQ(error.rfind("cannot write " + file.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  } else if (c.svg) {
    const testing_support::ParsedSvg svg = testing_support::ParseSvg(file);
    ASSERT_TRUE(svg.well_formed) << svg.error;
    EXPECT_EQ(svg.root, "svg");
    EXPECT_TRUE(svg.has_text("Block 992 (3 blocks)"));
  } else {
    const testing_support::DecodedPng png = testing_support::DecodePng(file);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, kWidth);
    EXPECT_EQ(png.height, kHeight);
    EXPECT_TRUE(png.near(70, 70, 200, 20, 20, 0)) << "inside the square";
    EXPECT_TRUE(png.near(10, 10, 255, 255, 255, 0)) << "the page";
    EXPECT_TRUE(png.near(42, 42, 200, 20, 20, 8)) << "the square's corner is where it was put";
  }
  // Nothing but what was there and the picture itself.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    EXPECT_TRUE(entry.path() == dir.path() / "a folder" || (c.ok && entry.path() == file)) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlotFileTest,
    ::testing::Values(WriteCase{"png", "map.png", false, true, "", false},
                      WriteCase{"svg_by_name", "map.svg", false, true, "", true},
                      WriteCase{"svg_by_name_in_capitals", "MAP.SVG", false, true, "", true},
                      WriteCase{"svg_as_asked", "map.picture", true, true, "", true},
                      WriteCase{"png_for_any_other_name", "map", false, true, "", false},
                      WriteCase{"missing_folder", "no such folder/map.png", false, false, "no such folder: ", false},
                      WriteCase{"a_folder_in_the_way", "a folder", false, false, "is a folder", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlotFile, ReplacesAnOlderPictureWhole) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "map.png";
  std::ofstream(file) << "an older picture";
  std::string error;
  ASSERT_TRUE(plotfile::WritePicture(file, plotfile::Format::kPng, kWidth, kHeight, Draw, &error)) << error;
  EXPECT_TRUE(testing_support::DecodePng(file).ok);
}

}  // namespace
