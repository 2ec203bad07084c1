// What the updater does where a plain reading would corrupt the flash or report a failure
// as success.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

constexpr size_t kBootlogoBytes = 0x1C0000;

std::string nk_image(size_t size, uint32_t toc_offset) {
  std::string nk(size, '\x5A');
  std::memcpy(&nk[0x48], &toc_offset, 4);
  uint32_t start = 0x80220000;
  if (toc_offset + 12 <= size) std::memcpy(&nk[toc_offset + 8], &start, 4);
  return nk;
}

TEST(NandwrightMends, BootlogoAloneNeverTouchesTheEmergencyRegion) {
  testing_support::TempDir dir;
  Device device(Device::Card::kInserted,
                make_package(dir.path(), {{"BOOTLOGO.BIN", std::string(kBootlogoBytes, '\x11')}}));
  Outcome r = device.run();
  ASSERT_EQ(r.status, 0) << r.log;
  nlohmann::json info = device.info();
  for (int block : info["reserved_blocks"]) {
    EXPECT_GE(block, 3);
    EXPECT_LE(block, 16) << "BOOTLOGO stops before block 17";
  }
  EXPECT_EQ(device.region("bootlogo"), std::string(kBootlogoBytes, '\x11'));
}

TEST(NandwrightMends, BadBlockInBootlogoFailsInsteadOfOverwritingEmergency) {
  testing_support::TempDir dir;
  Device device(Device::Card::kInserted,
                make_package(dir.path(), {{"BOOTLOGO.BIN", std::string(kBootlogoBytes, '\x22')}}));
  device.write_faults("bad 10\n");
  Outcome r = device.run(std::string("until \"다시 진행하시겠습니까? (buttons on)\"") + kLong + "\nquit\n");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(r.logged("runs past block 16"));
  nlohmann::json info = device.info();
  for (int block : info["reserved_blocks"]) EXPECT_LE(block, 16);
}

TEST(NandwrightMends, CorruptedEntryProgramsNothing) {
  // Flip a byte inside the NK entry's compressed data: extraction fails its CRC.
  std::string bytes = read_file(sample_package().file);
  size_t nk = bytes.find("FLASH DATA/NK.NB0");
  ASSERT_NE(nk, std::string::npos);
  testing_support::TempDir dir;
  fs::path damaged = patched_package(dir.path(), nk + 17 + 40000, std::string(1, static_cast<char>(bytes[nk + 17 + 40000] ^ 0x40)));
  Device device(Device::Card::kInserted, damaged);
  Outcome r = device.run(std::string("until \"SD카드에 업그레이드 파일이\"") + kLong + "\nquit\n");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(r.logged("Extract failed"));
  EXPECT_FALSE(r.logged("NANDUpdate"));
  EXPECT_FALSE(fs::exists(device.root() / "nand.img")) << "the flash was never even opened";
  EXPECT_FALSE(fs::exists(device.fs_path("NAND Flash/NK.NB0")));
}

TEST(NandwrightMends, ArchiveBeyondTheEndOfThePackageIsRefused) {
  std::string bytes = read_file(sample_package().file);
  testing_support::TempDir dir;
  fs::path cut = dir.path() / "cut.fwd";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  Device device(Device::Card::kInserted, cut);
  Outcome r = device.run(std::string("until \"SD카드에 업그레이드 파일이\"") + kLong + "\nquit\n");
  EXPECT_TRUE(r.logged("OS image archive cannot be read")) << r.log;
  EXPECT_FALSE(r.logged("NANDUpdate"));
}

// The NK image's table-of-contents offset is logged once for its region, not again by the
// read-back of BootCfg.
TEST(NandwrightMends, TableOfContentsOffsetIsLoggedOnce) {
  Device device;
  Outcome r = device.run();
  ASSERT_TRUE(r.logged("Exit : Thread Func")) << r.log;
  size_t count = 0;
  for (size_t at = r.log.find("Offset:"); at != std::string::npos; at = r.log.find("Offset:", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << r.log;
}

// The table of contents is judged with the package: refused before block 0 or any region
// is touched, so a retry is no worse off.
TEST(NandwrightMends, TableOfContentsOutsideTheImageIsRefusedBeforeTheFlashIsTouched) {
  testing_support::TempDir dir;
  Device device(Device::Card::kInserted, make_package(dir.path(), {{"NK.NB0", nk_image(0x10000, 0x7FFFFFF0)}}));
  Outcome r = device.run(std::string("until \"SD카드에 업그레이드 파일이\"") + kLong + "\nquit\n");
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(r.logged("package: OS archive: entry \"FLASH DATA/NK.NB0\": its table of contents at offset "
                       "2147483632 lies outside the image of 65536 bytes"))
      << r.log;
  EXPECT_FALSE(r.logged("NANDUpdate") || r.logged("OSIMAGEUpdate"));
  EXPECT_FALSE(fs::exists(device.root() / "nand.img")) << "the flash was never even opened";
  EXPECT_FALSE(fs::exists(device.fs_path("NAND Flash/NK.NB0")));
}

}  // namespace
}  // namespace nandwright_test
