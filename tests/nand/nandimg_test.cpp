// The nandimg tool, run as a program on images made here through the driver.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_run.h"
#include "chip_fixture.h"
#include "nand_bus_attach.h"
#include "nand_driver.h"

namespace nand_test {
namespace {

constexpr DWORD kSectorsPerBlock = 64;
constexpr DWORD kSlotSectors = 9217;

struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun Nandimg(const std::string& args) {
  ToolRun run;
  testing_support::ProgramRun r = testing_support::RunProgram(std::string(NANDIMG) + " " + args);
  run.status = r.status;
  run.out = r.out;
  return run;
}

std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(NandimgTest, NewImageHasTheGeometryTheBadBlocksAskedForAndNoMarker) {
  testing_support::TempDir dir;
  const auto img = Quote(dir.path() / "nand.img");
  ASSERT_EQ(Nandimg("create " + img + " --bad 5,17,300-302").status, 0);
  ToolRun info = Nandimg("info " + img + " --json");
  ASSERT_EQ(info.status, 0);
  auto j = nlohmann::json::parse(info.out);
  EXPECT_EQ(j["geometry"]["blocks"], 1024);
  EXPECT_EQ(j["geometry"]["sectors_per_block"], 64);
  EXPECT_EQ(j["geometry"]["bytes_per_sector"], 2048);
  EXPECT_EQ(j["geometry"]["spare_bytes"], 64);
  EXPECT_EQ(j["bad_blocks"], nlohmann::json({5, 17, 300, 301, 302}));
  EXPECT_EQ(j["reserved_blocks"], nlohmann::json::array());
  EXPECT_TRUE(j["marker"].is_null());
  EXPECT_TRUE(j["checksums"]["1st"].is_null());
  EXPECT_TRUE(j["checksums"]["2nd"].is_null());
  EXPECT_TRUE(j["boot"]["slot"].is_null());
  EXPECT_EQ(j["boot"]["verified"], false);
  EXPECT_EQ(j["boot_cfg"]["boot_delay"], 255);
}

TEST(NandimgTest, CreateKeepsAnExistingImageUnlessForcedAndRefusesBadLists) {
  testing_support::TempDir dir;
  const auto img = Quote(dir.path() / "nand.img");
  ASSERT_EQ(Nandimg("create " + img + " --bad 9").status, 0);
  EXPECT_EQ(Nandimg("create " + img).status, 1);
  EXPECT_EQ(nlohmann::json::parse(Nandimg("info --json " + img).out)["bad_blocks"], nlohmann::json({9}));
  ASSERT_EQ(Nandimg("create --force " + img).status, 0);
  EXPECT_EQ(nlohmann::json::parse(Nandimg("info --json " + img).out)["bad_blocks"], nlohmann::json::array());
  EXPECT_EQ(Nandimg("create " + Quote(dir.path() / "x.img") + " --bad 1024").status, 2);
  EXPECT_EQ(Nandimg("create " + Quote(dir.path() / "x.img") + " --bad 4-2").status, 2);
  EXPECT_EQ(Nandimg("info").status, 2);
  EXPECT_EQ(Nandimg("read " + img + " kernel -o " + Quote(dir.path() / "k.bin")).status, 2);  // a usage error
}

// Writes what the updater leaves behind, through the driver.
class NandimgFlashTest : public NandDriverTest {
 protected:
  // Tests a block good as the updater does (erased, marked reserved).
  void Reserve(BLOCK_ID block) {
    ASSERT_TRUE(FMD_EraseBlock(block));
    ASSERT_TRUE(FMD_SetBlockStatus(block, BLOCK_STATUS_RESERVED));
  }
  void WriteRecord(BLOCK_ID block, const std::vector<uint8_t>& head) {
    Reserve(block);
    std::vector<uint8_t> sector(2048, 0xFF);
    std::copy(head.begin(), head.end(), sector.begin());
    ASSERT_TRUE(FMD_WriteSector(block * kSectorsPerBlock, sector.data(), nullptr, 1));
  }
  void WriteMarker(const std::string& slot) {
    std::string text = "SylvantM " + slot;
    WriteRecord(256, std::vector<uint8_t>(text.begin(), text.end()));
  }
  void WriteChecksum(BLOCK_ID block, uint32_t sum) {
    WriteRecord(block, {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)});
  }
  // The first `count` sectors of a slot (at `block`) get data; returns the slot's checksum.
  uint32_t WriteSlot(BLOCK_ID block, uint32_t seed, DWORD count = 3) {
    uint32_t sum = 0;
    for (DWORD s = 0; s < kSlotSectors; ++s) {
      std::vector<uint8_t> data(2048, 0xFF);
      if (s < count) {
        data = Pattern(seed + s);
        EXPECT_TRUE(FMD_WriteSector(block * kSectorsPerBlock + s, data.data(), nullptr, 1));
      }
      for (size_t w = 0; w < 2048; w += 4) {
        uint32_t v;
        std::memcpy(&v, data.data() + w, 4);
        sum += v;
      }
    }
    return sum;
  }
  nlohmann::json Info() {
    ToolRun run = Nandimg("info --json " + Quote(dir_.path() / "nand.img"));
    EXPECT_EQ(run.status, 0);
    return nlohmann::json::parse(run.out);
  }
};

TEST_F(NandimgFlashTest, ReportsBootCfgMarkerChecksumsAndTheSlotThatWouldBoot) {
  std::vector<uint8_t> block0(2048, 0xFF);
  block0[532] = 3;
  const uint32_t fields[] = {540, 0x80201000, 544, 0x80201000, 548, 0x1200000, 556, 63};
  for (int i = 0; i < 8; i += 2) std::memcpy(block0.data() + fields[i], &fields[i + 1], 4);
  ASSERT_TRUE(FMD_WriteSector(0, block0.data(), nullptr, 1));
  const uint32_t sum = WriteSlot(32, 100);
  WriteMarker("1st");
  WriteChecksum(264, sum);

  auto j = Info();
  EXPECT_EQ(j["boot_cfg"], nlohmann::json({{"boot_delay", 3}, {"launch_address", 0x80201000},
                                           {"image_start", 0x80201000}, {"image_length", 0x1200000},
                                           {"reserved_size_mb", 63}}));
  EXPECT_EQ(j["marker"], nlohmann::json({{"block", 256}, {"slot", "1st"}}));
  EXPECT_EQ(j["checksums"]["1st"], nlohmann::json({{"block", 264}, {"stored", sum}, {"computed", sum},
                                                  {"match", true}}));
  EXPECT_TRUE(j["checksums"]["2nd"].is_null());
  EXPECT_EQ(j["boot"], nlohmann::json({{"slot", "1st"}, {"verified", true}}));
  EXPECT_EQ(j["reserved_blocks"], nlohmann::json({256, 264}));
}

struct BootCase {
  const char* name;
  const char* marker;      // nullptr: no marker
  bool first_matches;
  bool second_matches;
  const char* boots;       // nullptr: nothing
};

class NandimgBootTest : public NandimgFlashTest, public ::testing::WithParamInterface<BootCase> {};

TEST_P(NandimgBootTest, BootLoaderModelPicksTheSlot) {
  const BootCase& c = GetParam();
  const uint32_t first = WriteSlot(32, 1), second = WriteSlot(288, 2);
  if (c.marker) WriteMarker(c.marker);
  WriteChecksum(264, c.first_matches ? first : first + 1);
  WriteChecksum(272, c.second_matches ? second : second ^ 0x100);
  auto j = Info();
  EXPECT_EQ(j["checksums"]["1st"]["match"], c.first_matches);
  EXPECT_EQ(j["checksums"]["2nd"]["match"], c.second_matches);
  if (c.boots) {
    EXPECT_EQ(j["boot"]["slot"], c.boots);
  } else {
    EXPECT_TRUE(j["boot"]["slot"].is_null());
  }
  EXPECT_EQ(j["boot"]["verified"], c.boots != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, NandimgBootTest,
    ::testing::Values(BootCase{"marker_2nd", "2nd", true, true, "2nd"},
                      BootCase{"marker_2nd_broken", "2nd", true, false, "1st"},
                      BootCase{"marker_other_name_is_1st", "xyz", true, true, "1st"},
                      BootCase{"no_marker", nullptr, false, true, "2nd"},
                      BootCase{"nothing_matches", "1st", false, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NandimgFlashTest, ReadSkipsBadBlocksAsTheWriterDoes) {
  ASSERT_TRUE(FMD_SetBlockStatus(33, BLOCK_STATUS_BAD));
  auto first = Pattern(1), moved = Pattern(2);
  ASSERT_TRUE(FMD_WriteSector(32 * kSectorsPerBlock, first.data(), nullptr, 1));
  ASSERT_TRUE(FMD_WriteSector(34 * kSectorsPerBlock, moved.data(), nullptr, 1));
  const auto out = dir_.path() / "nk1.bin";
  ASSERT_EQ(Nandimg("read " + Quote(dir_.path() / "nand.img") + " nk1 -o " + Quote(out)).status, 0);
  std::ifstream in(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 0x1200000u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(moved.begin(), moved.end(), bytes.begin() + 64 * 2048)) << "block 33 skipped";
}

TEST_F(NandimgFlashTest, ReadFailsOnAnUncorrectableSectorAndWritesNothing) {
  auto data = Pattern(3);
  ASSERT_TRUE(FMD_WriteSector(64, data.data(), nullptr, 1));
  sim::nand::detach_from_bus();
  chip_.reset();
  {
    // Two flipped bits in one part of the stored page: beyond correction.
    std::fstream f(dir_.path() / "nand.img", std::ios::in | std::ios::out | std::ios::binary);
    const char corrupted[2] = {static_cast<char>(data[0] ^ 1), static_cast<char>(data[1] ^ 1)};
    f.seekp(64 * 2112);
    f.write(corrupted, 2);
  }
  const auto out = dir_.path() / "mboot.bin";
  EXPECT_EQ(Nandimg("read " + Quote(dir_.path() / "nand.img") + " mboot -o " + Quote(out)).status, 1);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(NandimgFlashTest, MapDrawsOneCellPerBlockWithMarks) {
  ASSERT_TRUE(FMD_SetBlockStatus(40, BLOCK_STATUS_BAD));
  WriteMarker("1st");
  const auto png = dir_.path() / "map.png";
  ASSERT_EQ(Nandimg("map " + Quote(dir_.path() / "nand.img") + " -o " + Quote(png)).status, 0);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  auto at = [&](uint32_t block, int dx, int dy) {
    // Cells: 32 a row, 16 px apart, from (16, 44); 14 px wide.
    const int x = 16 + static_cast<int>(block % 32) * 16 + dx, y = 44 + static_cast<int>(block / 32) * 16 + dy;
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * image.width + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(image.height, 44u + 32 * 16 + 16);
  EXPECT_EQ(at(40, 0, 0), (std::vector<int>{0, 0, 0})) << "bad block";
  EXPECT_EQ(at(40, 7, 7), (std::vector<int>{230, 30, 30})) << "its cross";
  EXPECT_EQ(at(41, 0, 0), (std::vector<int>{60, 170, 70})) << "nk slot 1st goes on after it";
  EXPECT_EQ(at(256, 0, 0), (std::vector<int>{230, 170, 0})) << "marker";
  EXPECT_EQ(at(256, 7, 7), (std::vector<int>{255, 255, 255})) << "reserved dot";
  EXPECT_EQ(at(600, 7, 7), (std::vector<int>{220, 220, 220})) << "unused";
}

}  // namespace
}  // namespace nand_test
