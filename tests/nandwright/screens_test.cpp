// The update screen's boxes and closing image against reference pictures.
// Regenerate the references after a deliberate change of the artwork or the text drawing:
//   UPDATE_REFERENCE_SCREENS=1 ctest --test-dir build -R NandwrightScreens
#include <gtest/gtest.h>

#include <cstdlib>

#include "nandwright_run.h"
#include "platform/sys/display.h"

namespace nandwright_test {
namespace {

// Pixels may differ this much in each channel, and this share of pixels may differ at all
// (font rasterisers of another version place an edge pixel differently).
constexpr int kChannelTolerance = 8;
constexpr double kDifferentShare = 0.002;

void compare_with_reference(const fs::path& shot, const std::string& name) {
  fs::path reference = fs::path(REFERENCE_DIR) / (name + ".png");
  std::vector<uint32_t> got, want;
  int w = 0, h = 0, rw = 0, rh = 0;
  std::string error;
  ASSERT_TRUE(plat::display::read_png(shot.string(), &got, &w, &h, &error)) << error;
  if (std::getenv("UPDATE_REFERENCE_SCREENS")) {
    fs::create_directories(reference.parent_path());
    fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "reference " << reference << " written";
  }
  ASSERT_TRUE(plat::display::read_png(reference.string(), &want, &rw, &rh, &error)) << error;
  ASSERT_EQ(w, rw);
  ASSERT_EQ(h, rh);
  size_t different = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      int a = (got[i] >> shift) & 0xFF, b = (want[i] >> shift) & 0xFF;
      if (std::abs(a - b) > kChannelTolerance) {
        ++different;
        break;
      }
    }
  }
  EXPECT_LE(static_cast<double>(different) / got.size(), kDifferentShare)
      << different << " pixels differ from " << reference << " (the shot is " << shot << ")";
}

TEST(NandwrightScreens, NoticeBoxWhileTheDeviceIsChecked) {
  Device device(Device::Card::kRemoved);
  fs::path shot = device.root().parent_path() / "notice.png";
  Outcome r = device.run("until \"message box 알림\" 100000\nwait 300\nshot " + shot.string() + "\nquit\n", 1);
  ASSERT_EQ(r.status, 0) << r.log;
  compare_with_reference(shot, "nandwright-notice");
}

TEST(NandwrightScreens, NoPackageBoxWithItsButtons) {
  Device device(Device::Card::kEmpty);
  fs::path shot = device.root().parent_path() / "no-package.png";
  Outcome r = device.run("until \"(buttons on)\" 1000000\nwait 100\nshot " + shot.string() + "\nquit\n");
  ASSERT_EQ(r.status, 0) << r.log;
  compare_with_reference(shot, "nandwright-no-package");
}

TEST(NandwrightScreens, ClosingImageBeforeTheReboot) {
  Device device;
  fs::path shot = device.root().parent_path() / "closing.png";
  Outcome r = device.run("until \"Exit : Thread Func\" 1000000\nwait 1500\nshot " + shot.string() + "\nquit\n", 10);
  ASSERT_EQ(r.status, 0) << r.log;
  compare_with_reference(shot, "nandwright-closing");
}

}  // namespace
}  // namespace nandwright_test
