// The downloader dialog as the program draws it, against a reference picture.
// Regenerate the reference after a deliberate change of the dialog or the text drawing:
//   UPDATE_REFERENCE_SCREENS=1 ctest --test-dir build -R CtlwrightScreens
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ctlwright_run.h"
#include "reference_picture.h"

namespace ctlwright_test {
namespace {

namespace fs = std::filesystem;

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
  testing_support::ExpectMatchesReference(shot, "ctlwright-completed");
}

}  // namespace
}  // namespace ctlwright_test
