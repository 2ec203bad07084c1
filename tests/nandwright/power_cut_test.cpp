// Power cuts and failing blocks: what the next update finds and does, and that a good update
// on a good chip still programs exactly the flash it always did.
#include <gtest/gtest.h>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

// Flash operations of a second update of the sample package (MBOOT, BOOTLOGO, EMERGENCY and
// block 0 unchanged): 145 NK blocks tested and written, then the marker block and the
// checksum block, 133 operations each.
constexpr int kMarkerFirstOp = 28357;
constexpr int kChecksumFirstOp = kMarkerFirstOp + 133;
// A first update of the whole package: MBOOT (392 operations), BOOTLOGO (2744) and EMERGENCY
// (2877), then PatchBootCfg erases block 0 and programs its sector 0. (The refresh of block 0
// before them writes nothing on an erased block.)
constexpr int kFirstUpdateBootSectorOp = 392 + 2744 + 2877 + 1;

std::string sha256(const fs::path& file) {
  std::string out = command_output("sha256sum '" + file.string() + "'");
  return out.substr(0, 64);
}

TEST(NandwrightPowerCut, GoodUpdatesProgramTheSameFlashAsBefore) {
  // nand.img after the first and the second update of the sample package, as the updater
  // wrote it before single-copy regions were left alone when unchanged.
  Device device;
  Outcome first = device.run();
  ASSERT_TRUE(first.logged("OS Update done")) << first.log;
  EXPECT_EQ(sha256(device.root() / "nand.img"), "bc3b16ced50d95fa302f8973beb4fb288c519cfd3f01b170190a7ae3e0400e7f");
  Outcome second = device.run();
  ASSERT_TRUE(second.logged("OS Update done")) << second.log;
  for (const char* line : {"Boot block unchanged", "MBOOT unchanged", "BOOTLOGO unchanged", "EMERGENCY unchanged",
                           "BootCfg unchanged"})
    EXPECT_TRUE(second.logged(line)) << line;
  EXPECT_EQ(sha256(device.root() / "nand.img"), "e1bf03c08e18e3a9ce8b9fe4d52056c9dbd24c5c2a37fbd28a4eac6ebf74dee8");
}

TEST(NandwrightPowerCut, UnreadableBootSectorIsRebuiltAndTheNextUpdateCompletes) {
  testing_support::TempDir dir;
  std::string nk = read_file(sample_package().os_dir / "NK.NB0");
  struct Case {
    const char* name;
    fs::path package;
    int cut;  // the operation that programs sector 0 of block 0
    const char* rebuilt;
  } cases[] = {
      {"with NAND.NB0", sample_package().file, kFirstUpdateBootSectorOp, "sector 0 rebuilt from NAND.NB0"},
      {"NK alone", make_package(dir.path(), {{"NK.NB0", nk}}), 1, "sector 0 rebuilt erased, BootDelay 255"},
  };
  for (const Case& c : cases) {
    Device device(Device::Card::kInserted, c.package);
    device.write_faults("power_cut " + std::to_string(c.cut) + "\n");
    Outcome cut = device.run();
    ASSERT_TRUE(cut.logged("power cut")) << c.name << "\n" << cut.log;
    EXPECT_TRUE(device.info()["boot_cfg"].is_null()) << c.name << ": sector 0 is unreadable";
    device.write_faults("");
    Outcome again = device.run();
    EXPECT_TRUE(again.logged(c.rebuilt)) << c.name << "\n" << again.log;
    EXPECT_TRUE(again.logged("OS Update done")) << c.name;
    nlohmann::json info = device.info();
    EXPECT_EQ(info["boot_cfg"]["reserved_size_mb"], 63) << c.name;
    EXPECT_EQ(info["boot_cfg"]["image_length"], 0x1200000) << c.name;
    EXPECT_EQ(info["boot"]["slot"], "1st") << c.name;
    EXPECT_EQ(info["regions"]["boot_cfg"], "intact") << c.name;
  }
}

TEST(NandwrightPowerCut, RecoveryNeverWritesOverTheOnlyVerifiedSlot) {
  struct Case {
    const char* name;
    int cut;
    bool marker_left;
  } cases[] = {
      {"while the marker block is tested", kMarkerFirstOp + 40, false},
      {"while the checksum block is tested", kChecksumFirstOp + 40, true},
  };
  for (const Case& c : cases) {
    Device device;
    ASSERT_TRUE(device.run().logged("OS Update done")) << c.name;
    device.write_faults("power_cut " + std::to_string(c.cut) + "\n");
    ASSERT_TRUE(device.run().logged("power cut")) << c.name;
    nlohmann::json cut = device.info();
    EXPECT_EQ(cut["marker"].is_null(), !c.marker_left) << c.name;
    EXPECT_EQ(cut["boot"]["slot"], "1st") << c.name << ": the old image still boots";
    device.write_faults("");
    Outcome recovery = device.run();
    EXPECT_TRUE(recovery.logged("Boot loader starts 1st: writing slot 2nd")) << c.name << "\n" << recovery.log;
    ASSERT_TRUE(recovery.logged("OS Update done")) << c.name;
    nlohmann::json info = device.info();
    EXPECT_EQ(info["boot"]["slot"], "2nd") << c.name;
    EXPECT_EQ(info["checksums"]["1st"]["match"], true) << c.name << ": slot 1st untouched";
  }
}

TEST(NandwrightPowerCut, BlockThatCannotBeMarkedIsSkippedByWriterAndReaderAlike) {
  const Package& package = sample_package();
  struct Case {
    const char* fault;
    const char* region;
    std::string image;
  } cases[] = {
      {"program_fail 100\n", "nk1", read_file(package.os_dir / "NK.NB0")},
      {"program_fail 24\n", "emergency", read_file(package.os_dir / "EMERGENCY.BIN")},
      {"erase_fail 33\n", "nk1", read_file(package.os_dir / "NK.NB0")},
  };
  for (const Case& c : cases) {
    Device device;
    device.write_faults(c.fault);
    Outcome r = device.run();
    ASSERT_TRUE(r.logged("OS Update done")) << c.fault << r.log;
    nlohmann::json info = device.info();
    EXPECT_EQ(info["boot"]["slot"], "1st") << c.fault;
    EXPECT_EQ(info["bootable"], true) << c.fault;
    EXPECT_EQ(device.region(c.region).substr(0, c.image.size()), c.image) << c.fault;
  }
}

}  // namespace
}  // namespace nandwright_test
