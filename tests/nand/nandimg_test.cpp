// The nandimg tool, run as a program on images made here through the driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <zlib.h>

#include "picture_files.h"
#include "program_run.h"
#include "chip_fixture.h"
#include "nand_bus_attach.h"
#include "nand_driver.h"

namespace nand_test {
namespace {

constexpr DWORD kSectorsPerBlock = 64;
// 9217 sectors fill 144 blocks and one sector of the next, so a slot takes 145 blocks.
constexpr DWORD kSlotSectors = 9217;

// The status starts at -1, so a run that never took place cannot look like success.
struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs the tool with `args` appended to its path as they are, so file names have to go through
// Quote first.
ToolRun Nandimg(const std::string& args) {
  ToolRun run;
  testing_support::ProgramRun r = testing_support::RunProgram(std::string(NANDIMG) + " " + args);
  run.status = r.status;
  run.out = r.out;
  return run;
}

// Keeps a path with blanks together as one shell argument. The path itself must not contain a
// single quote.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The range 300-302 includes both ends, so five blocks are bad. Bad blocks are not reserved ones,
// which leaves that list empty. The boot delay of 255 is simply the erased byte 0xFF, as nothing
// has been written to block 0 yet.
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

// Status 1 means that the tool declined to replace the image, and status 2 that the command line
// was wrong. After the refusal block 9 must still be bad; after --force the list is empty, so the
// old image is really gone. Blocks end at 1023, and 4-2 runs backwards.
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

// A bad boot block is allowed, so the status stays 0 and only a warning tells of it. The image
// then has to be made again with --force, since reading the region needs a good block 0.
TEST(NandimgTest, BadBootBlockIsWarnedAboutAndBlockZeroReadsAsRegionNand) {
  testing_support::TempDir dir;
  const auto img = Quote(dir.path() / "nand.img");
  std::string warning;
  // The shell joins stderr to stdout here, so the warning is caught whichever of the two it is
  // written to.
  FILE* pipe = popen((std::string(NANDIMG) + " create " + img + " --bad 0 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) warning += buffer;
  EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0);
  EXPECT_NE(warning.find("block 0 is the boot block"), std::string::npos) << warning;
  ASSERT_EQ(Nandimg("create --force " + img).status, 0);
  const auto out = dir.path() / "nand.bin";
  ASSERT_EQ(Nandimg("read " + img + " nand -o " + Quote(out)).status, 0);
  // 0x20000 is 64 * 2048: one block of data, without the spare bytes.
  EXPECT_EQ(std::filesystem::file_size(out), 0x20000u);
}

// Writes what the updater leaves behind, through the driver.
class NandimgFlashTest : public NandDriverTest {
 protected:
  // Tests a block good as the updater does (erased, marked reserved).
  void Reserve(BLOCK_ID block) {
    // The erase has to come first, as it would wipe the mark. A failed ASSERT in a helper like
    // this leaves only the helper, not the test that called it.
    ASSERT_TRUE(FMD_EraseBlock(block));
    ASSERT_TRUE(FMD_SetBlockStatus(block, BLOCK_STATUS_RESERVED));
  }
  // Puts `head` at the start of the block's first sector and fills the rest with 0xFF; `head` may
  // be at most 2048 bytes. The block is marked before the sector is written, and the mark survives
  // because a write without SectorInfo programs 0xFF there, which clears no bits.
  void WriteRecord(BLOCK_ID block, const std::vector<uint8_t>& head) {
    Reserve(block);
    std::vector<uint8_t> sector(2048, 0xFF);
    std::copy(head.begin(), head.end(), sector.begin());
    ASSERT_TRUE(FMD_WriteSector(block * kSectorsPerBlock, sector.data(), nullptr, 1));
  }
  // The marker is plain text without a terminating zero, for example the 12 bytes "SylvantM 1st",
  // followed by the 0xFF filling.
  void WriteMarker(const std::string& slot) {
    std::string text = "SylvantM " + slot;
    WriteRecord(256, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // The sum is stored with its lowest byte first: 0x11223344 becomes 44 33 22 11.
  void WriteChecksum(BLOCK_ID block, uint32_t sum) {
    WriteRecord(block, {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)});
  }
  // The first `count` sectors of a slot (at `block`) get data; returns the slot's checksum.
  uint32_t WriteSlot(BLOCK_ID block, uint32_t seed, DWORD count = 3) {
    // The updater tests and marks every block of the slot before it writes it.
    for (DWORD b = 0; b < (kSlotSectors + kSectorsPerBlock - 1) / kSectorsPerBlock; ++b) Reserve(block + b);
    // The checksum adds up all 32-bit words of the slot and wraps at 2^32. Sectors that were never
    // written count as 0xFF bytes, so each of them adds 512 * 0xFFFFFFFF, which is the same as
    // subtracting 512. Leaving them out would give a different sum from the one computed over the
    // full slot.
    uint32_t sum = 0;
    for (DWORD s = 0; s < kSlotSectors; ++s) {
      std::vector<uint8_t> data(2048, 0xFF);
      if (s < count) {
        data = Pattern(seed + s);
        // The sector number is not moved past bad blocks, so the blocks of the slot must all be
        // good. EXPECT is used because ASSERT cannot be used in a function that returns a value.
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
  // Returns the tool's JSON report for the fixture's image. Text that is not JSON makes the parse
  // throw, which also fails the test.
  nlohmann::json Info() {
    ToolRun run = Nandimg("info --json " + Quote(dir_.path() / "nand.img"));
    EXPECT_EQ(run.status, 0);
    return nlohmann::json::parse(run.out);
  }
};

TEST_F(NandimgFlashTest, ReportsBootCfgMarkerChecksumsAndTheSlotThatWouldBoot) {
  std::vector<uint8_t> block0(2048, 0xFF);
  block0[532] = 3;
  // Pairs of byte offset and 32-bit value, which is why the loop goes in steps of two. The launch
  // address and the image start are equal here; the boot delay is the single byte at 532, set
  // above.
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
  // Block 0 was written without Reserve, so it is not in this list although it holds data.
  nlohmann::json reserved = nlohmann::json::array();
  for (int b = 32; b <= 176; ++b) reserved.push_back(b);  // the slot's 9217 sectors
  reserved.push_back(256);
  reserved.push_back(264);
  EXPECT_EQ(j["reserved_blocks"], reserved);
}

// The two flags say whether the stored checksum of a slot agrees with its contents.
struct BootCase {
  const char* name;
  const char* marker;      // nullptr: no marker
  bool first_matches;
  bool second_matches;
  const char* boots;       // nullptr: nothing
};

class NandimgBootTest : public NandimgFlashTest, public ::testing::WithParamInterface<BootCase> {};

// Slot 1st starts at block 32 with its checksum in block 264, slot 2nd at 288 with its checksum in
// 272. A mismatch is made by storing a wrong sum, so the slot data is the same in every case.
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

// The marker says which slot is tried first, and any name other than 2nd counts as 1st. If the
// checksum of that slot does not match, the other one is tried, which is how marker_2nd_broken
// boots 1st. Without a marker 2nd can still boot when 1st does not match, and if neither matches
// there is no slot and `verified` is false.
INSTANTIATE_TEST_SUITE_P(
    Slots, NandimgBootTest,
    ::testing::Values(BootCase{"marker_2nd", "2nd", true, true, "2nd"},
                      BootCase{"marker_2nd_broken", "2nd", true, false, "1st"},
                      BootCase{"marker_other_name_is_1st", "xyz", true, true, "1st"},
                      BootCase{"no_marker", nullptr, false, true, "2nd"},
                      BootCase{"nothing_matches", "1st", false, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocks 32 and 34 get different patterns with the bad block 33 between them. In the output the
// second pattern must follow at 64 * 2048 = 131072, directly after the first block's data, as if
// block 33 did not exist.
TEST_F(NandimgFlashTest, ReadSkipsBadBlocksAsTheWriterDoes) {
  ASSERT_TRUE(FMD_SetBlockStatus(33, BLOCK_STATUS_BAD));
  Reserve(32);
  Reserve(34);
  auto first = Pattern(1), moved = Pattern(2);
  ASSERT_TRUE(FMD_WriteSector(32 * kSectorsPerBlock, first.data(), nullptr, 1));
  ASSERT_TRUE(FMD_WriteSector(34 * kSectorsPerBlock, moved.data(), nullptr, 1));
  const auto out = dir_.path() / "nk1.bin";
  ASSERT_EQ(Nandimg("read " + Quote(dir_.path() / "nand.img") + " nk1 -o " + Quote(out)).status, 0);
  std::ifstream in(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), size_t{kSlotSectors} * 2048) << "the slot as the updater writes it";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(moved.begin(), moved.end(), bytes.begin() + 64 * 2048)) << "block 33 skipped";
}

TEST_F(NandimgFlashTest, ReadFailsOnAnUncorrectableSectorAndWritesNothing) {
  auto data = Pattern(3);
  Reserve(1);
  ASSERT_TRUE(FMD_WriteSector(64, data.data(), nullptr, 1));
  // The chip is taken off the bus before it is destroyed, so that the bus does not keep a chip
  // that is gone. Both happen before the image is edited, so the file is changed with no simulated
  // chip working on it.
  sim::nand::detach_from_bus();
  chip_.reset();
  {
    // Two flipped bits in one part of the stored page: beyond correction.
    std::fstream f(dir_.path() / "nand.img", std::ios::in | std::ios::out | std::ios::binary);
    // One bit is flipped in each of the first two bytes. Both belong to part 0 and the stored code
    // stays as it was, so the code no longer fits and cannot tell which bits to repair.
    const char corrupted[2] = {static_cast<char>(data[0] ^ 1), static_cast<char>(data[1] ^ 1)};
    // Pages lie in the file together with their spare, so page 64 starts at 64 * 2112 and not at
    // 64 * 2048.
    f.seekp(64 * 2112);
    f.write(corrupted, 2);
  }
  const auto out = dir_.path() / "mboot.bin";
  EXPECT_EQ(Nandimg("read " + Quote(dir_.path() / "nand.img") + " mboot -o " + Quote(out)).status, 1);
  // A failed read must not leave a partial file that could be mistaken for the region.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The map's fixed geometry (tools/nandimg/flash_map.h): cells 14 px wide, 16 px apart, 32 a
// row from (60, 64); the page 946 x 592 pixels for 1024 blocks.
constexpr int kGridLeft = 60, kGridTop = 64, kPitch = 16, kMapWidth = 946, kMapHeight = 592;

// Compares one pixel inside a block's cell with a colour; dx and dy count from the cell's upper
// left corner. Block 40 is in column 8 of row 1, so its corner is at (188, 80). `rgb` needs three
// values.
bool CellIs(const testing_support::DecodedPng& png, uint32_t block, int dx, int dy, std::vector<int> rgb,
            int tolerance = 24) {
  const int x = kGridLeft + static_cast<int>(block % 32) * kPitch + dx;
  const int y = kGridTop + static_cast<int>(block / 32) * kPitch + dy;
  return png.near(x, y, rgb[0], rgb[1], rgb[2], tolerance);
}

// Cells are 14 pixels wide, so (7, 7) is the middle, where a cross or a dot is drawn, and points
// near the edge show the fill. The bad block 40 lies inside slot 1st, so its neighbour 41 must
// have the slot's colour again.
TEST_F(NandimgFlashTest, MapDrawsOneCellPerBlockWithMarks) {
  ASSERT_TRUE(FMD_SetBlockStatus(40, BLOCK_STATUS_BAD));
  WriteMarker("1st");
  const auto png = dir_.path() / "map.png";
  ASSERT_EQ(Nandimg("map " + Quote(dir_.path() / "nand.img") + " -o " + Quote(png)).status, 0);

  const testing_support::DecodedPng image = testing_support::DecodePng(png);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.width, kMapWidth);
  EXPECT_EQ(image.height, kMapHeight);
  EXPECT_TRUE(CellIs(image, 40, 2, 6, {0, 0, 0})) << "bad block";
  EXPECT_TRUE(CellIs(image, 40, 7, 7, {230, 30, 30}, 70)) << "its cross";
  EXPECT_TRUE(CellIs(image, 41, 2, 2, {60, 170, 70})) << "nk slot 1st goes on after it";
  EXPECT_TRUE(CellIs(image, 256, 2, 2, {230, 170, 0})) << "marker";
  EXPECT_TRUE(CellIs(image, 256, 7, 7, {255, 255, 255})) << "reserved dot";
  EXPECT_TRUE(CellIs(image, 600, 7, 7, {220, 220, 220})) << "unused";
  // The grid's 32 columns end before x = 572, so the point at (576, 144) is just to the right of
  // them. With a tolerance of 0 it must be pure white.
  EXPECT_TRUE(image.near(kGridLeft + 32 * kPitch + 4, kGridTop + 5 * kPitch, 255, 255, 255, 0))
      << "the gap between the grid and the legend stays white";
}

// The SVG, by --svg or by the name of -o: the row numbers, the column offsets and the legend's
// block counts are text in it.
TEST_F(NandimgFlashTest, MapAsSvgHoldsRowNumbersAndTheLegendsCounts) {
  WriteSlot(32, 7);
  WriteMarker("1st");
  // Block 600 is outside slot 1st, so its bad mark adds to the count of bad blocks without moving
  // the slot's range of 32 to 176.
  ASSERT_TRUE(FMD_SetBlockStatus(600, BLOCK_STATUS_BAD));
  const auto img = Quote(dir_.path() / "nand.img");
  // The file name is built from the option, which gives the two rounds separate files,
  // map--svg.svg and map-o.svg.
  for (const std::string& how : {std::string("--svg"), std::string("-o")}) {
    const auto svg = dir_.path() / ("map" + how + ".svg");
    ASSERT_EQ(Nandimg("map " + img + " " + how + " " + Quote(svg)).status, 0) << how;
    const testing_support::ParsedSvg parsed = testing_support::ParseSvg(svg);
    ASSERT_TRUE(parsed.well_formed) << how << ": " << parsed.error;
    EXPECT_EQ(parsed.root, "svg");
    // Each row is labelled with the number of its first block: 0, 32, 64 and so on up to 992.
    for (int row = 0; row < 1024; row += 32) EXPECT_TRUE(parsed.has_text(std::to_string(row))) << "row " << row;
    EXPECT_TRUE(parsed.has_text("+28"));
    EXPECT_TRUE(parsed.has_text("NK slot 1st: 145 blocks (32-176)")) << "9217 sectors";
    EXPECT_TRUE(parsed.has_text("MBOOT: 2 blocks (1-2), not written"));
    EXPECT_TRUE(parsed.has_text("Boot slot marker: block 256 (names 1st)"));
    EXPECT_TRUE(parsed.has_text("Bad: 1 block"));
    // The 145 blocks of the slot and the marker's block 256.
    EXPECT_TRUE(parsed.has_text("Reserved (tested good): 146 blocks"));
    EXPECT_TRUE(parsed.has_text("the boot loader starts", true));
    // Asking for an SVG must not produce a PNG beside it.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / ("map" + how + ".png")));
  }
  EXPECT_EQ(Nandimg("map " + img).status, 2) << "no picture asked for";
}

// The updater writes each region's nominal length and one sector more where its blocks have
// room; read returns that and map draws the block that holds the extra sector.
struct LengthCase {
  const char* name;
  const char* region;
  BLOCK_ID first, last;  // the region's blocks the updater tested good
  int bad;               // a bad block among them, or -1
  DWORD sectors;         // what read returns
  std::vector<int> colour;  // the region's in the map
};

// GoogleTest finds this function by the type of its argument and prints the case's name in
// messages in place of its raw bytes.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class NandimgLengthTest : public NandimgFlashTest, public ::testing::WithParamInterface<LengthCase> {};

// Only the last sector of the region gets data. If the tool skipped a bad block wrongly or stopped
// at another length, the pattern would not be at the end of its output. The map is then checked
// for the region's colour on its last good block.
TEST_P(NandimgLengthTest, ReadReturnsWhatTheUpdaterWrites) {
  const LengthCase& c = GetParam();
  std::vector<BLOCK_ID> blocks;
  for (BLOCK_ID b = c.first; b <= c.last; ++b) {
    // -1 equals no block number, so a case without a bad block never takes this branch.
    if (static_cast<int>(b) == c.bad) {
      ASSERT_TRUE(FMD_SetBlockStatus(b, BLOCK_STATUS_BAD));
      continue;
    }
    Reserve(b);
    blocks.push_back(b);
  }
  // The region's last sector as the reader finds it, over the good blocks.
  const DWORD last = c.sectors - 1;
  // Turns a position within the region into a sector of the chip by way of the list of good
  // blocks. For nk2 the last position is 9216, which is entry 144 and page 0; with block 300 left
  // out, entry 144 is block 433, so the sector is 433 * 64 = 27712.
  const DWORD sector = blocks[last / kSectorsPerBlock] * kSectorsPerBlock + last % kSectorsPerBlock;
  auto data = Pattern(11);
  ASSERT_TRUE(FMD_WriteSector(sector, data.data(), nullptr, 1));

  const auto out = dir_.path() / "region.bin";
  ToolRun run = Nandimg("read " + Quote(dir_.path() / "nand.img") + " " + c.region + " -o " + Quote(out));
  ASSERT_EQ(run.status, 0);
  std::ifstream in(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), size_t{c.sectors} * 2048);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.end() - 2048)) << "the last sector";

  const auto png = dir_.path() / "map.png";
  ASSERT_EQ(Nandimg("map " + Quote(dir_.path() / "nand.img") + " -o " + Quote(png)).status, 0);
  const testing_support::DecodedPng image = testing_support::DecodePng(png);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(CellIs(image, blocks.back(), 2, 2, c.colour)) << "block " << blocks.back() << " is the region's";
}

// The extra sector depends on the room left. Emergency has 15 blocks, so 14 * 64 + 1 = 897 sectors
// fit; with block 20 bad, the 14 good ones hold exactly 896 and the extra sector is dropped.
// Bootlogo has only 14 blocks to begin with. The nk2 case goes up to block 433 so that 145 good
// blocks remain.
INSTANTIATE_TEST_SUITE_P(
    Regions, NandimgLengthTest,
    ::testing::Values(LengthCase{"mboot", "mboot", 1, 2, -1, 128, {60, 110, 220}},
                      LengthCase{"bootlogo_stops_at_its_last_block", "bootlogo", 3, 16, -1, 896, {40, 170, 170}},
                      LengthCase{"emergency_897", "emergency", 17, 31, -1, 897, {240, 140, 40}},
                      LengthCase{"emergency_bad_block_takes_the_extra_sector", "emergency", 17, 31, 20, 896,
                                 {240, 140, 40}},
                      LengthCase{"nk1_9217", "nk1", 32, 176, -1, kSlotSectors, {60, 170, 70}},
                      LengthCase{"nk2_9217_past_a_bad_block", "nk2", 288, 433, 300, kSlotSectors, {150, 80, 190}}),
    [](const auto& info) { return std::string(info.param.name); });

// The security record's copies as nandimg shows them: copy 2 (block 286) holds version 4
// with sequence 1; copy 1 (block 284) is the case. A copy that is erased or damaged leaves
// copy 2 the newest; a valid copy 1 with sequence 2 is the newest and its 7 the version.
struct SecurityCase {
  // The steps are carried out in the order of the fields: mark bad, test, write, then damage the
  // stored page.
  const char* name;
  bool bad;             // block 284 marked bad
  bool tested;          // tested good by the block test (marked reserved)
  const char* written;  // what its first sector gets: "record", "wrong crc", "other bytes" or "" (nothing)
  bool uncorrectable;   // then two bits of the stored page flipped
  const char* state;
};

void PrintTo(const SecurityCase& c, std::ostream* os) { *os << c.name; }

// A record sector as the updater writes it: magic, version, sequence, CRC-32 of those 24
// bytes, all little-endian, then 0xFF.
std::vector<uint8_t> RecordSector(uint64_t version, uint64_t sequence) {
  // The magic takes bytes 0 to 7, the version 8 to 15, the sequence 16 to 23 and the CRC 24 to 27.
  // The CRC has to be calculated last, since it covers all the fields before it.
  std::vector<uint8_t> sector(2048, 0xFF);
  std::memcpy(sector.data(), "KXSECVER", 8);
  for (int i = 0; i < 8; ++i) {
    sector[8 + i] = static_cast<uint8_t>(version >> (8 * i));
    sector[16 + i] = static_cast<uint8_t>(sequence >> (8 * i));
  }
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, sector.data(), 24));
  for (int i = 0; i < 4; ++i) sector[24 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return sector;
}

class NandimgSecurityTest : public NandimgFlashTest, public ::testing::WithParamInterface<SecurityCase> {};

// Prepares copy 1 as the case says and compares both copies, the newest one and the text report.
// Copy 2 is the same valid record each time, so it must be chosen whenever copy 1 is not valid.
TEST_P(NandimgSecurityTest, EachCopysStateAndTheNewest) {
  const SecurityCase& c = GetParam();
  constexpr BLOCK_ID kFirst = 284, kSecond = 286;
  Reserve(kSecond);
  ASSERT_TRUE(FMD_WriteSector(kSecond * kSectorsPerBlock, RecordSector(4, 1).data(), nullptr, 1));
  std::vector<uint8_t> first = RecordSector(7, 2);
  const std::string written = c.written;
  // Byte 24 is the lowest byte of the stored CRC, so the fields stay readable and only the check
  // fails.
  if (written == "wrong crc") first[24] ^= 0x01;
  if (written == "other bytes") first = Pattern(5);
  if (c.bad) {
    ASSERT_TRUE(FMD_SetBlockStatus(kFirst, BLOCK_STATUS_BAD));
  }
  // Reserve erases the block, so it has to come before the record is written.
  if (c.tested) Reserve(kFirst);
  if (!written.empty()) {
    ASSERT_TRUE(FMD_WriteSector(kFirst * kSectorsPerBlock, first.data(), nullptr, 1));
  }
  if (c.uncorrectable) {
    sim::nand::detach_from_bus();
    chip_.reset();
    // Two flipped bits in one part of the stored page: beyond correction.
    std::fstream f(dir_.path() / "nand.img", std::ios::in | std::ios::out | std::ios::binary);
    const char corrupted[2] = {static_cast<char>(first[0] ^ 1), static_cast<char>(first[1] ^ 1)};
    // The raw offset of page 284 * 64 = 18176, counted in pages of 2112 bytes with their spare.
    // std::streamoff keeps the product in the stream's own offset type.
    f.seekp(std::streamoff{kFirst} * kSectorsPerBlock * 2112);
    f.write(corrupted, 2);
  }
  const bool valid = std::string(c.state) == "valid";
  // A default-constructed json value is null, which is what the report gives for the version and
  // sequence of a copy that is not valid.
  const nlohmann::json none;
  auto j = Info()["security_record"];
  EXPECT_EQ(j["copies"][0], nlohmann::json({{"block", kFirst}, {"state", c.state}, {"version", valid ? nlohmann::json(7) : none},
                                            {"sequence", valid ? nlohmann::json(2) : none}}));
  EXPECT_EQ(j["copies"][1], nlohmann::json({{"block", kSecond}, {"state", "valid"}, {"version", 4}, {"sequence", 1}}));
  // `newest` is the block number of the chosen copy, not its position in the list.
  EXPECT_EQ(j["newest"], valid ? kFirst : kSecond);
  EXPECT_EQ(j["version"], valid ? 7 : 4);
  ToolRun text = Nandimg("info " + Quote(dir_.path() / "nand.img"));
  EXPECT_NE(text.out.find("security copy 1: block 284, " + std::string(c.state)), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(valid ? "security record: version 7" : "security record: version 4"), std::string::npos)
      << text.out;
}

// The reserved mark decides before the contents do: a correct record in a block without the mark
// still counts as erased. A marked block whose sector was never written is erased too, while a bad
// block, a wrong CRC, foreign bytes or an unreadable sector count as damaged.
INSTANTIATE_TEST_SUITE_P(
    Copies, NandimgSecurityTest,
    ::testing::Values(SecurityCase{"tested_but_not_written", false, true, "", false, "erased"},
                      SecurityCase{"written_without_the_block_test", false, false, "record", false, "erased"},
                      SecurityCase{"bad_block", true, false, "", false, "damaged"},
                      SecurityCase{"wrong_crc", false, true, "wrong crc", false, "damaged"},
                      SecurityCase{"no_record", false, true, "other bytes", false, "damaged"},
                      SecurityCase{"uncorrectable_sector", false, true, "record", true, "damaged"},
                      SecurityCase{"valid_and_newer", false, true, "record", false, "valid"}),
    [](const auto& info) { return std::string(info.param.name); });

// A single-copy region against the package's image (info --images): the sectors the updater
// programs (one read a sector, and past the end of the file the buffer as the last read left
// it) are the package's image; anything else whole is another image; too few blocks is damaged.
struct RegionStateCase {
  const char* name;
  BLOCK_ID last_block;    // MBOOT's blocks 1 to this one tested good and written
  bool erased_tail;       // the short last sector padded with 0xFF, not as the updater leaves it
  bool other_image;       // --images holds an image that differs in its last byte
  bool with_images;
  const char* state;
};

void PrintTo(const RegionStateCase& c, std::ostream* os) { *os << c.name; }

class NandimgRegionStateTest : public NandimgFlashTest, public ::testing::WithParamInterface<RegionStateCase> {};

// Programs MBOOT sector by sector from a 3000-byte image, puts an image file beside it and expects
// the tool's verdict on the region.
TEST_P(NandimgRegionStateTest, MbootAgainstThePackagesImage) {
  const RegionStateCase& c = GetParam();
  const DWORD kMbootSectors = 128;
  std::vector<uint8_t> image = Pattern(21, 3000);  // one sector and a part of the next
  // One buffer serves all sectors and is not cleared between them. This is what leaves the end of
  // the previous sector behind a short last one.
  std::vector<uint8_t> buffer(2048, 0);
  for (BLOCK_ID b = 1; b <= c.last_block; ++b) Reserve(b);
  // The region starts at block 1, so s / 64 is below last_block for as many blocks as were
  // reserved. With last_block = 1 the loop stops after 64 of the 128 sectors.
  for (DWORD s = 0; s < kMbootSectors && s / kSectorsPerBlock < c.last_block; ++s) {
    // Both values are held within the image. Sector 1 starts at 2048 and gets the remaining 952
    // bytes, which leaves 1096 older bytes in the buffer. From sector 2 on `from` is 3000 and n is
    // 0, so the same buffer is programmed again.
    const size_t from = std::min<size_t>(size_t{s} * 2048, image.size());
    const size_t n = std::min<size_t>(2048, image.size() - from);
    if (c.erased_tail && n > 0) std::fill(buffer.begin(), buffer.end(), 0xFF);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), n, buffer.begin());
    ASSERT_TRUE(FMD_WriteSector(kSectorsPerBlock + s, buffer.data(), nullptr, 1));
  }
  // Changed only after programming, so the chip holds the original and the file differs from it in
  // the last byte.
  if (c.other_image) image.back() ^= 0x01;
  const auto images = dir_.path() / "images";
  std::filesystem::create_directories(images);
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the tool is run.
  std::ofstream(images / "MBOOT.NB0", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  ToolRun run = Nandimg("info --json " + Quote(dir_.path() / "nand.img") +
                        (c.with_images ? " --images " + Quote(images) : std::string()));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(nlohmann::json::parse(run.out)["regions"]["mboot"], c.state);
}

// Without --images there is nothing to compare with, so a complete region counts as intact even
// though the file differs. With --images a different last byte or a different filling after the
// image's end gives old-or-new, and a missing block gives damaged.
INSTANTIATE_TEST_SUITE_P(
    States, NandimgRegionStateTest,
    ::testing::Values(RegionStateCase{"the_packages_image", 2, false, false, true, "intact"},
                      RegionStateCase{"another_image", 2, false, true, true, "old-or-new"},
                      RegionStateCase{"last_sector_padded_erased", 2, true, false, true, "old-or-new"},
                      RegionStateCase{"whole_without_images", 2, false, true, false, "intact"},
                      RegionStateCase{"one_block_short", 1, false, false, true, "damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nand_test
