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

// EMERGENCY (blocks 17-31) holds its 14-block image in 15 blocks: a factory bad block in it
// is skipped by the writer and by every reader, and a second update of the same image leaves
// the region alone. Anything a rewrite would change still rewrites it.
constexpr size_t kEmergencyBytes = 0x1C0000;
constexpr int kEmergencyFirst = 17, kEmergencyLast = 31;
constexpr size_t kPageBytes = 2048 + 64, kPagesPerBlock = 64;

// Each 2048-byte sector filled with its own number: a shifted sector never compares equal.
std::string numbered_image() {
  std::string image(kEmergencyBytes, 0);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i / 2048 + 1);
  return image;
}

// Where a region read back parts from its image, or "" when it starts with the whole image
// (the writer's extra sector follows where the region has room for it).
std::string first_difference(const std::string& got, const std::string& want) {
  if (got.compare(0, want.size(), want) == 0) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "read " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) + "; they part at byte " +
         std::to_string(at);
}

// Erases a block in the flash image file as an erase would (data and spare all 0xFF).
void erase_in_image(const Device& device, int block) {
  std::fstream image(device.root() / "nand.img", std::ios::in | std::ios::out | std::ios::binary);
  image.seekp(static_cast<std::streamoff>(block * kPagesPerBlock * kPageBytes));
  const std::string erased(kPagesPerBlock * kPageBytes, '\xFF');
  image.write(erased.data(), static_cast<std::streamsize>(erased.size()));
}

TEST(NandwrightMends, SingleCopyRegionAcrossABadBlockIsLeftAloneWhenItHoldsTheImage) {
  const std::string numbered = numbered_image();
  std::string last_sector_differs = numbered;
  last_sector_differs[kEmergencyBytes - 1] = '\x7E';
  const std::string constant(kEmergencyBytes, '\x33');
  struct Case {
    const char* name;
    const char* faults;      // from the first update on
    std::string first, second;
    int erase_before_second;  // a block erased in the image between the updates, or -1
    bool unchanged;
    int reserved;  // EMERGENCY's blocks in use after it: the image's 14 and the extra sector's
  };
  const Case cases[] = {
      {"the same image", "bad 20\n", numbered, numbered, -1, true, 14},
      {"the same image, the bad block first", "bad 17\n", numbered, numbered, -1, true, 14},
      {"its last sector differs", "bad 20\n", numbered, last_sector_differs, -1, false, 14},
      {"another image", "bad 20\n", numbered, constant, -1, false, 14},
      // The readers skip an erased block too, but a rewrite would test and use it.
      {"an image block erased", "", constant, constant, 24, false, 15},
      {"the extra sector's block erased", "", constant, constant, 31, false, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    fs::create_directories(dir.path() / "first");
    fs::create_directories(dir.path() / "second");
    const fs::path first = make_package(dir.path() / "first", {{"EMERGENCY.BIN", c.first}});
    const fs::path second = make_package(dir.path() / "second", {{"EMERGENCY.BIN", c.second}});
    Device device(Device::Card::kInserted, first);
    device.write_faults(c.faults);
    Outcome one = device.run();
    ASSERT_TRUE(one.logged("OS Update done")) << one.log;
    ASSERT_EQ(first_difference(device.region("emergency"), c.first), "");
    if (c.erase_before_second >= 0) erase_in_image(device, c.erase_before_second);
    fs::copy_file(second, device.fs_path("SD Card/KXMT50FWDATA.FWD"), fs::copy_options::overwrite_existing);
    // Left alone means not one erase or program there: every one of them would fail now.
    std::string fence = c.faults;
    if (c.unchanged) fence += "erase_fail 17-31\nprogram_fail 17-31\n";
    device.write_faults(fence);
    Outcome two = device.run();
    ASSERT_TRUE(two.logged("OS Update done")) << two.log;
    EXPECT_EQ(two.logged("EMERGENCY unchanged"), c.unchanged) << two.log;
    EXPECT_EQ(first_difference(device.region("emergency"), c.second), "")
        << "nandimg reads the region along the block-skip rule\n" << two.log;
    nlohmann::json info = device.info();
    EXPECT_EQ(info["regions"]["emergency"], "intact");
    int reserved = 0;
    for (int block : info["reserved_blocks"])
      if (block >= kEmergencyFirst && block <= kEmergencyLast) ++reserved;
    EXPECT_EQ(reserved, c.reserved) << info["reserved_blocks"].dump();
  }
}

}  // namespace
}  // namespace nandwright_test
