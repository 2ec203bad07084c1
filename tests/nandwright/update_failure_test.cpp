// Updates that stop with a message box, and what its buttons then do.
#include <gtest/gtest.h>

#include <fstream>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

// The logged text of a box ends with the state of its buttons, so waiting for this string lasts
// until the box can take a tap.
constexpr const char* kRetryBox = "다시 진행하시겠습니까? (buttons on)";
constexpr const char* kTapOk = "tap 276 393\n";
constexpr const char* kTapNo = "tap 523 393\n";

TEST(NandwrightFailure, MissingOrForeignPackageShowsTheNoFileBox) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    fs::path package;
  } cases[] = {
      {"missing", fs::path()},
      {"signature", patched_package(dir.path(), 3, "Z")},
      {"byte 14 not zero", patched_package(dir.path(), 14, "X")},
  };
  for (const auto& c : cases) {
    // An empty path stands for a card without the package, so that case also needs the card in its
    // empty state.
    Device device(c.package.empty() ? Device::Card::kEmpty : Device::Card::kInserted, c.package);
    Outcome r = device.run(std::string("until \"") + kNoFileBox + "\"" + kLong + "\nquit\n");
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.log;
    EXPECT_FALSE(r.logged("Flash Size")) << c.name;
  }
}

TEST(NandwrightFailure, BadBlockInMbootFailsWithRetryAndLeavesBootlogoAlone) {
  Device device;
  device.write_faults("bad 1\n");
  Outcome r = device.run(std::string("until \"") + kRetryBox + "\"" + kLong + "\nquit\n");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_FALSE(r.logged("BOOTLOGOUpdate"));
  nlohmann::json info = device.info();
  // The bad block 1 lies in MBOOT, and BOOTLOGO starts at block 3, so a reserved block above 2
  // would mean the update went on after the failure.
  for (int block : info["reserved_blocks"]) EXPECT_LE(block, 2) << "nothing beyond MBOOT was touched";
  std::string bootlogo = device.region("bootlogo");
  // Erased flash reads as 0xFF, so one other byte here would show that BOOTLOGO had been
  // programmed.
  EXPECT_EQ(bootlogo.find_first_not_of('\xFF'), std::string::npos);
}

TEST(NandwrightFailure, CardNeverInsertedFailsAfter120SecondsThenOkRetries) {
  Device device(Device::Card::kRemoved);
  Outcome r = device.run(std::string("until \"119초 경과\"") + kLong + "\n" +
                             "until \"SD카드 검색에 실패하였습니다.\"" + kLong + "\n" + kTapOk +
                             "until BtnOk" + kLong + "\nuntil \"0초 경과\"" + kLong + "\nquit\n",
                         400);
  EXPECT_EQ(r.status, 0) << r.log;
  // The count runs from 0 to 119, which makes 120 seconds, and the failure box takes the place of
  // a 120th line.
  EXPECT_FALSE(r.logged("120초 경과"));
}

TEST(NandwrightFailure, NoStartsTheCountdownAndReboots) {
  Device device(Device::Card::kEmpty);
  // No quit is scripted here: the run is expected to end through the countdown and its reboot
  // request.
  Outcome r = device.run(std::string("until \"") + kNoFileBox + "\"" + kLong + "\n" + kTapNo + "wait 60000\n", 20);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.logged("BtnNo!!!!!!!!!"));
  EXPECT_TRUE(r.logged("reboot requested")) << r.log;
}

TEST(NandwrightFailure, PenOnTheButtonsWhileTheUpdateRunsDoesNothing) {
  Device device;
  Outcome r = device.run("until MBOOTUpdate" + std::string(kLong) + "\n" + kTapOk + "wait 100\nquit\n", 5);
  // This line proves that the tap reached the program; without it, the missing BtnOk below would
  // prove nothing.
  EXPECT_TRUE(r.logged("OnLButtonDown : 0"));
  EXPECT_FALSE(r.logged("BtnOk"));
}

}  // namespace
}  // namespace nandwright_test
