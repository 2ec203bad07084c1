// The sweep's picture: a PNG of its fixed size, or an SVG (by --svg or by the file's name)
// whose labels are text: the phases, both axes and the exposure figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "picture_files.h"
#include "program_run.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;

// The picture's fixed size (tools/cutsweep/sweep_picture.cpp).
constexpr int kWidth = 1400, kHeight = 474;

// Puts a path in single quotes so that a space in it does not split the argument; the path itself
// must hold no single quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The packages are built once for the suite because the tests only read them. The folder is shared
// too, so each test needs its own picture names, while report.json is overwritten by each sweep.
class SweepPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Assigned before the first assertion, so the folder can still be deleted when a later step
    // fails and returns early.
    dir_ = new testing_support::TempDir();
    const fs::path d = dir_->path();
    auto made = testing_support::RunProgram("python3 " SAMPLE_IMAGES " " + Quote(d / "os") + " " + Quote(d / "app") +
                                            " --nk-size 1048576 --app-files 2");
    ASSERT_EQ(made.status, 0) << made.err;
    auto packed = testing_support::RunProgram(std::string(FWDPACK) + " create " + Quote(d / "p.fwd") + " --os " +
                                              Quote(d / "os"));
    ASSERT_EQ(packed.status, 0) << packed.err;
    // Adds the application archive, which the file cuts need: their picture must show an
    // application copy.
    packed = testing_support::RunProgram(std::string(FWDPACK) + " create " + Quote(d / "both.fwd") + " --os " +
                                         Quote(d / "os") + " --app " + Quote(d / "app"));
    ASSERT_EQ(packed.status, 0) << packed.err;
  }
  static void TearDownTestSuite() { delete dir_; }

  // Returns the exit status so that a caller can stop with ASSERT_EQ before it reads a picture
  // that was not written. An ASSERT in here would not compile, as it needs a function returning
  // void.
  static int Sweep(const std::string& args, const char* package = "p.fwd") {
    auto run = testing_support::RunProgram(std::string(CUTSWEEP) + " " + Quote(dir_->path() / package) + " -j 4 " +
                                           args + " --json " + Quote(dir_->path() / "report.json"));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status;
  }
  static testing_support::TempDir* dir_;
};
testing_support::TempDir* SweepPicture::dir_ = nullptr;

TEST_F(SweepPicture, PngAndSvgOfOneSweepWithAxesPhasesAndExposure) {
  const fs::path png = dir_->path() / "sweep.png", svg = dir_->path() / "sweep.svg";
  // One run writes both files, so the PNG and the SVG show the same sweep. A cut only every 5000
  // of the 34 701 operations keeps it short.
  ASSERT_EQ(Sweep("--stride 5000 --png " + Quote(png) + " --svg " + Quote(svg)), 0);

  const testing_support::DecodedPng image = testing_support::DecodePng(png);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.width, kWidth);
  EXPECT_EQ(image.height, kHeight);

  const testing_support::ParsedSvg parsed = testing_support::ParseSvg(svg);
  ASSERT_TRUE(parsed.well_formed) << parsed.error;
  EXPECT_EQ(parsed.root, "svg");
  for (const char* phase : {"MBOOT", "BOOTLOGO", "EMERGENCY", "NK", "marker", "checksum"})
    EXPECT_TRUE(parsed.has_text(phase)) << "phase " << phase;
  // The numbers are axis ticks, with a space between the thousands as in "10 000".
  for (const char* label : {"device time (s)", "flash operations (erase or program), in order", "0", "10 000",
                            "20 000", "2", "4"})
    EXPECT_TRUE(parsed.has_text(label)) << "axis label " << label;
  // These are pieces of longer labels, hence the true argument, unlike the whole labels above.
  EXPECT_TRUE(parsed.has_text("392 operations, ", true)) << "MBOOT's exposure";
  EXPECT_TRUE(parsed.has_text("34 701 operations", true)) << "the title";
  // Drawn per pixel column or per run of them, never per operation: the page stays small
  // for any number of operations.
  EXPECT_LT(parsed.elements, 1500u);
  // The sweep has ended by now, so no file with .part in its name may remain beside the finished
  // pictures and the report.
  for (const fs::path& p : fs::directory_iterator(dir_->path()))
    EXPECT_EQ(p.string().find(".part"), std::string::npos) << "left behind: " << p;
}

TEST_F(SweepPicture, PngOptionWritesSvgWhenTheNameSaysSo) {
  const fs::path svg = dir_->path() / "by-name.SVG";
  // The range ends at operation 0 because only the file format matters here. The upper-case ending
  // checks that the name is compared without regard to case; a PNG under this name would fail the
  // parse below.
  ASSERT_EQ(Sweep("--to 0 --png " + Quote(svg)), 0);
  const testing_support::ParsedSvg parsed = testing_support::ParseSvg(svg);
  ASSERT_TRUE(parsed.well_formed) << parsed.error;
  EXPECT_TRUE(parsed.has_text("cut outcome"));
}

// The file cuts write no flash: their picture has the file operations' kinds in place of the
// areas, and neither device seconds nor exposure rows.
TEST_F(SweepPicture, FileCutsShowTheFileOperationsAndNoFlashRows) {
  const fs::path svg = dir_->path() / "files.svg";
  // File cuts are few compared with flash operations, so the stride is 500 here, not 5000.
  ASSERT_EQ(Sweep("--prior-updates 1 --file-cuts --stride 500 --svg " + Quote(svg), "both.fwd"), 0);
  const testing_support::ParsedSvg parsed = testing_support::ParseSvg(svg);
  ASSERT_TRUE(parsed.well_formed) << parsed.error;
  EXPECT_TRUE(parsed.has_text("Power cut before each file operation of a full update", true));
  for (const char* label : {"file operations (create, write, set end, close, rename, delete, folders, attributes), in order",
                            "operation", "file data (create, write, set end, close, copy)", "application copy"})
    EXPECT_TRUE(parsed.has_text(label)) << label;
  // The first of these is an axis label that the flash picture must have, so its absence shows
  // that the axis was really replaced.
  for (const char* flash : {"device time (s)", "area written", "a single-copy region damaged", "boot block exposed"})
    EXPECT_FALSE(parsed.has_text(flash)) << flash;
  EXPECT_FALSE(parsed.has_text("s on the device", true));
}

}  // namespace
