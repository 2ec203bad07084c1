// Each archive section is read from the package once: a package file changed while the
// update runs (same length, same offsets) changes nothing of what is copied, and the copy
// itself writes nothing outside \NAND Flash whatever the bytes it is given.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ce_file.h"
#include "nand_bus_attach.h"
#include "package_sections.h"
#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"
#include "program_run.h"
#include "temp_profile.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The crafted packages, written once per test binary.
fs::path Crafted(const std::string& name) {
  static testing_support::TempDir dir;
  static bool written = [] {
    testing_support::ProgramRun run =
        testing_support::RunProgram("python3 " CRAFTED_PACKAGES " '" + dir.path().string() + "' 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    return run.status == 0;
  }();
  EXPECT_TRUE(written);
  return dir.path() / (name + ".fwd");
}

class UpdateEngineInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::clock::set_speed(1e6);
    plat::debug_log::set_quiet(true);
    fs::create_directories(profile_.host("NAND Flash"));
    fs::create_directories(profile_.host("Windows"));
    fs::create_directories(profile_.host("SD Card"));
  }
  void TearDown() override {
    sim::nand::detach_from_bus();
    plat::clock::set_speed(1);
    plat::debug_log::set_quiet(false);
  }
  // The chip of this profile, calling `onOperation` after each erase and program.
  void AttachChip(std::function<void(const sim::nand::FlashOperation&)> onOperation) {
    sim::nand::NandChip::Options options;
    options.on_operation = std::move(onOperation);
    std::string error;
    auto chip = sim::nand::NandChip::open(profile_.root() / "nand.img", options, &error);
    ASSERT_TRUE(chip) << error;
    ASSERT_TRUE(sim::nand::attach_chip(chip));
  }
  // A screen with the package's header read, as CheckPackage leaves it.
  CCeUnzipDialog* Screen() {
    auto* screen = new CCeUnzipDialog();
    CCeFile package;
    EXPECT_TRUE(package.Open(kPackagePath, u"rb"));
    package.Read(&screen->packageHeader, 1, sizeof screen->packageHeader);
    package.Close();
    if (screen->packageHeader.osSize > kEmptyArchiveSize) screen->updateFlags |= UPDATE_OS;
    if (screen->packageHeader.appSize > kEmptyArchiveSize) screen->updateFlags |= UPDATE_APP;
    screen->progressEnd = screen->updateFlags == (UPDATE_OS | UPDATE_APP) ? 20 : 0;
    return screen;
  }
  testing_support::TempProfile profile_;
};

TEST_F(UpdateEngineInProcess, PackageChangedWhileTheFlashIsProgrammedChangesNothingCopied) {
  const std::string good = ReadAll(Crafted("swap-checked")), swapped = ReadAll(Crafted("swap-replaced"));
  ASSERT_EQ(good.size(), swapped.size());
  std::ofstream(profile_.host("SD Card/KXMT50FWDATA.FWD"), std::ios::binary) << good;
  std::atomic<bool> replaced{false};
  // The first erase is the first block test: both sections have been read and checked by then.
  AttachChip([&](const sim::nand::FlashOperation&) {
    if (replaced.exchange(true)) return;
    std::ofstream(profile_.host("SD Card/KXMT50FWDATA.FWD"), std::ios::binary | std::ios::in) << swapped;
  });
  CCeUnzipDialog* screen = Screen();
  ASSERT_EQ(screen->updateFlags, UPDATE_OS | UPDATE_APP);
  screen->AddRef();  // the worker lets go of one reference
  UpdateWorker(screen);
  EXPECT_EQ(screen->updateResult.load(), 1u);
  screen->Release();

  ASSERT_TRUE(replaced.load());
  EXPECT_EQ(ReadAll(profile_.host("SD Card/KXMT50FWDATA.FWD")), swapped) << "the card holds the other package now";
  EXPECT_EQ(ReadAll(profile_.host("NAND Flash/xWindows/evil.txt")), "checked\n");
  EXPECT_EQ(ReadAll(profile_.host("NAND Flash/xSD Card/evil.txt")), "checked\n");
  EXPECT_FALSE(fs::exists(profile_.host("Windows/evil.txt")));
  EXPECT_FALSE(fs::exists(profile_.host("SD Card/evil.txt")));
}

// Bytes no check has seen (as if a check had missed them): the copy refuses a target that
// would leave \NAND Flash, and a target that starts with a separator stays below it.
TEST_F(UpdateEngineInProcess, TheCopyItselfWritesNothingOutsideTheFlashStore) {
  const std::string swapped = ReadAll(Crafted("swap-replaced"));
  std::ofstream(profile_.host("SD Card/KXMT50FWDATA.FWD"), std::ios::binary) << swapped;
  CCeUnzipDialog* screen = Screen();
  CCeFile package;
  ASSERT_TRUE(package.Open(kPackagePath, u"rb"));
  PackageSection app;
  WCHAR reason[PACKAGE_REASON_CHARS];
  ASSERT_EQ(ReadSection(package, PackageArchive::App, screen->packageHeader.appOffset, screen->packageHeader.appSize,
                        &app, reason),
            1);
  package.Close();
  app.checked = 1;
  plat::debug_log::LineWaiter lines;
  EXPECT_EQ(UpdateApplicationData(screen, &app), 0);
  screen->Release();
  EXPECT_TRUE(lines.seen("package: application archive: entry \"Application Data//Windows/evil.txt\" starts with a "
                         "separator"))
      << lines.all_text();
  EXPECT_FALSE(fs::exists(profile_.host("Windows/evil.txt")));
  EXPECT_FALSE(fs::exists(profile_.host("NAND Flash/Windows/evil.txt")));
}

}  // namespace
