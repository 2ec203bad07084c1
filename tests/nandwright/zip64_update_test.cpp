// Archives in forced ZIP64 form, from the producers on this machine and made byte by byte,
// pass fwdpack verify and update the device byte for byte.
#include <gtest/gtest.h>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The archive pairs of zip64_archives.py over the sample images, once per test binary.
const fs::path& zip64_archives() {
  static testing_support::TempDir dir;
  static bool written = [] {
    const Package& sample = sample_package();
    int status = -1;
    std::string out = command_output("python3 " ZIP64_ARCHIVES " " + quoted(sample.os_dir) + " " +
                                         quoted(sample.app_dir) + " " + quoted(dir.path()) + " 2>&1",
                                     &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
  }();
  EXPECT_TRUE(written);
  return dir.path();
}

TEST(NandwrightZip64, ForcedZip64ArchivesUpdateByteForByte) {
  for (const char* producer : {"infozip", "python", "forced"}) {
    SCOPED_TRACE(producer);
    const fs::path dir = zip64_archives();
    const fs::path package = dir / (std::string(producer) + ".fwd");
    int status = -1;
    std::string out = command_output(FWDPACK " create " + quoted(package) + " --os-zip " +
                                         quoted(dir / (std::string(producer) + "-os.zip")) + " --app-zip " +
                                         quoted(dir / (std::string(producer) + "-app.zip")) + " 2>&1",
                                     &status);
    ASSERT_EQ(status, 0) << out;
    out = command_output(FWDPACK " verify " + quoted(package) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    expect_sample_update(package);
  }
}

}  // namespace
}  // namespace nandwright_test
