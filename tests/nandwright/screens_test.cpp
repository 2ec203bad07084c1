// The update screen's boxes and closing image against reference pictures.
// Regenerate the references after a deliberate change of the artwork or the text drawing:
//   UPDATE_REFERENCE_SCREENS=1 ctest --test-dir build -R NandwrightScreens
#include <gtest/gtest.h>

#include <cstdlib>

#include "nandwright_run.h"
#include "reference_picture.h"

namespace nandwright_test {
namespace {

TEST(NandwrightScreens, NoticeBoxWhileTheDeviceIsChecked) {
  Device device(Device::Card::kRemoved);
  fs::path shot = device.root().parent_path() / "notice.png";
  Outcome r = device.run("until \"message box 알림\" 100000\nwait 300\nshot " + shot.string() + "\nquit\n", 1);
  ASSERT_EQ(r.status, 0) << r.log;
  testing_support::ExpectMatchesReference(shot, "nandwright-notice");
}

TEST(NandwrightScreens, NoPackageBoxWithItsButtons) {
  Device device(Device::Card::kEmpty);
  fs::path shot = device.root().parent_path() / "no-package.png";
  Outcome r = device.run("until \"(buttons on)\" 1000000\nwait 100\nshot " + shot.string() + "\nquit\n");
  ASSERT_EQ(r.status, 0) << r.log;
  testing_support::ExpectMatchesReference(shot, "nandwright-no-package");
}

TEST(NandwrightScreens, ClosingImageBeforeTheReboot) {
  Device device;
  fs::path shot = device.root().parent_path() / "closing.png";
  Outcome r = device.run("until \"Exit : Thread Func\" 1000000\nwait 1500\nshot " + shot.string() + "\nquit\n", 10);
  ASSERT_EQ(r.status, 0) << r.log;
  testing_support::ExpectMatchesReference(shot, "nandwright-closing");
}

}  // namespace
}  // namespace nandwright_test
