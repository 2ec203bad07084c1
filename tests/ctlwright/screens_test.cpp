// The downloader dialog as the program draws it, against a reference picture.
// Regenerate the reference after a deliberate change of the dialog or the text drawing:
//   UPDATE_REFERENCE_SCREENS=1 ctest --test-dir build -R CtlwrightScreens
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ctlwright_run.h"
#include "platform/sys/display.h"

namespace ctlwright_test {
namespace {

namespace fs = std::filesystem;

// Pixels may differ this much in each channel, and this share of pixels may differ at all
// (font rasterisers of another version place an edge pixel differently).
constexpr int kChannelTolerance = 8;
constexpr double kDifferentShare = 0.002;

void CompareWithReference(const fs::path& shot, const std::string& name) {
  fs::path reference = fs::path(REFERENCE_DIR) / (name + ".png");
  std::vector<uint32_t> got, want;
  int w = 0, h = 0, rw = 0, rh = 0;
  std::string error;
  ASSERT_TRUE(plat::display::read_png(shot.string(), &got, &w, &h, &error)) << error;
  if (std::getenv("UPDATE_REFERENCE_SCREENS")) {
    fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "reference " << reference << " written";
  }
  ASSERT_TRUE(plat::display::read_png(reference.string(), &want, &rw, &rh, &error)) << error;
  ASSERT_EQ(w, rw);
  ASSERT_EQ(h, rh);
  size_t different = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      if (std::abs(static_cast<int>((got[i] >> shift) & 0xFF) - static_cast<int>((want[i] >> shift) & 0xFF)) >
          kChannelTolerance) {
        ++different;
        break;
      }
    }
  }
  EXPECT_LE(static_cast<double>(different) / got.size(), kDifferentShare)
      << different << " pixels differ from " << reference << " (the shot is " << shot << ")";
}

TEST(CtlwrightScreens, DialogAfterADownload) {
  Device device;
  device.PutImage(3000);
  fs::path shot = device.Root().parent_path() / "completed.png";
  Outcome r = device.Run(std::string(kEnterDownloadMode) +
                         "press 1001\n"
                         "expect 1005 \"Completed...\"\n"
                         "shot " + shot.string() + "\n"
                         "press 1004\n");
  ASSERT_EQ(r.status, 0) << r.log;
  CompareWithReference(shot, "ctlwright-completed");
}

}  // namespace
}  // namespace ctlwright_test
