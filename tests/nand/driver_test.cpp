// The NAND driver against the simulated chip.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "chip_fixture.h"
#include "nand_driver.h"
#include "nand_ecc.h"
#include "nand_geometry.h"
#include "platform/sys/clock.h"
#include "platform/sys/control_lines.h"
#include "platform/sys/debug_log.h"

namespace nand_test {
namespace {

using sim::nand::kDataBytes;
using sim::nand::kPageBytes;

// Sectors are numbered through the whole chip, so block b starts at sector b * 64, and sector 130
// lies in block 130 / 64 = 2.
constexpr DWORD kSectorsPerBlock = 64;

// Reads the data of one sector without its spare. The BOOL goes to `ok` when a pointer is given;
// otherwise it is dropped, and a failed read shows up only through the contents. The buffer starts
// as zeros, so a read that delivers nothing cannot pass for an erased page of 0xFF.
std::vector<uint8_t> ReadSector(DWORD sector, BOOL* ok = nullptr) {
  std::vector<uint8_t> data(kDataBytes);
  BOOL result = FMD_ReadSector(sector, data.data(), nullptr, 1);
  if (ok) *ok = result;
  return data;
}

// SetKMode returns the mode that was set before the call, which is how both halves look at the
// thread's state. The worker never enters kernel mode itself, so FALSE there means the driver put
// user mode back after its write and read. The main thread enters kernel mode first and expects
// TRUE after the same kind of calls; that last call also leaves it in user mode again. Sector 90
// is in block 1, so erasing block 5 must not disturb it.
TEST_F(NandDriverTest, KernelModeIsEnteredPerOperationOnTheCallingThreadAndRestored) {
  auto data = Pattern(11);
  std::thread worker([&] {
    EXPECT_TRUE(FMD_WriteSector(90, data.data(), nullptr, 1));
    EXPECT_EQ(ReadSector(90), data);
    EXPECT_FALSE(SetKMode(FALSE)) << "the worker is back in user mode";
  });
  worker.join();
  SetKMode(TRUE);
  EXPECT_TRUE(FMD_EraseBlock(5));
  EXPECT_EQ(ReadSector(90), data);
  EXPECT_TRUE(SetKMode(FALSE)) << "a caller already in kernel mode stays in it";
}

// The sizes count data bytes only: 64 sectors of 2048 bytes make 131072, without the 64 spare
// bytes of each page. A null pointer must be refused with FALSE.
TEST_F(NandDriverTest, GetInfoReportsTheChipGeometry) {
  FlashInfo info{};
  ASSERT_TRUE(FMD_GetInfo(&info));
  EXPECT_EQ(info.flashType, NAND);
  EXPECT_EQ(info.dwNumBlocks, 1024u);
  EXPECT_EQ(info.dwBytesPerBlock, 131072u);
  EXPECT_EQ(info.wSectorsPerBlock, 64);
  EXPECT_EQ(info.wDataBytesPerSector, 2048);
  EXPECT_FALSE(FMD_GetInfo(nullptr));
}

// Both buffers start as zeros, so the ones that are checked must come from the read. The check
// stays silent because the code of a part full of 0xFF is itself FF FF FF, which is just what an
// erased spare holds.
TEST_F(NandDriverTest, ErasedPageReadsAllOnesAndPassesTheCheckSilently) {
  plat::debug_log::LineWaiter log;
  std::vector<uint8_t> data(kDataBytes, 0);
  SectorInfo info;
  std::memset(&info, 0, sizeof info);
  ASSERT_TRUE(FMD_ReadSector(777, data.data(), &info, 1));
  EXPECT_EQ(data, std::vector<uint8_t>(kDataBytes, 0xFF));
  EXPECT_EQ(info.dwReserved1, 0xFFFFFFFFu);
  EXPECT_EQ(info.bOEMReserved, 0xFF);
  EXPECT_EQ(info.bBadBlock, 0xFF);
  EXPECT_EQ(info.wReserved2, 0xFFFF);
  EXPECT_EQ(log.all_text(), "");
}

// The page is 2048 data bytes, then SectorInfo at 2048 to 2055, four 3-byte codes at 2056 to 2067,
// and 0xFF up to the end at 2111. Anything that reads raw pages depends on these offsets.
TEST_F(NandDriverTest, WrittenSectorHasTheSpareLayoutAndReadsBack) {
  auto data = Pattern(1);
  ASSERT_TRUE(FMD_WriteSector(130, data.data(), nullptr, 1));
  BOOL ok = FALSE;
  EXPECT_EQ(ReadSector(130, &ok), data);
  EXPECT_TRUE(ok);

  auto page = RawPage(130);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), page.begin()));
  EXPECT_EQ(std::vector<uint8_t>(page.begin() + 2048, page.begin() + 2056),
            std::vector<uint8_t>(8, 0xFF)) << "no SectorInfo: eight 0xFF bytes";
  // Part k covers the data from 512 * k and has its code at 2056 + 3 * k, so part 3 has 2065 to
  // 2067. The expected code comes from NandEcc itself: this checks where the codes are put, not
  // how they are calculated.
  for (int k = 0; k < 4; ++k) {
    BYTE ecc[3];
    NandEcc::Compute(ecc, data.data() + 512 * k);
    EXPECT_EQ(0, std::memcmp(ecc, page.data() + 2056 + 3 * k, 3)) << "part " << k;
  }
  EXPECT_TRUE(std::all_of(page.begin() + 2068, page.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(FMD_GetBlockStatus(130 / kSectorsPerBlock), 0u);
}

// Every sector gets a different tag (0xA000, 0xA001, 0xA002) and its own data, so a buffer pointer
// that failed to advance, or advanced by the wrong size, would show as a mismatch.
TEST_F(NandDriverTest, MultiSectorTransfersAdvanceBothBuffers) {
  const DWORD count = 3;
  auto data = Pattern(2, count * kDataBytes);
  SectorInfo info[count];
  // bBadBlock has to stay 0xFF here, since this byte of a block's first page is its bad mark.
  for (DWORD i = 0; i < count; ++i) info[i] = {0x11111111u * (i + 1), 0xFE, 0xFF, static_cast<WORD>(0xA000 + i)};
  ASSERT_TRUE(FMD_WriteSector(200, data.data(), info, count));

  std::vector<uint8_t> back(count * kDataBytes);
  SectorInfo backInfo[count] = {};
  ASSERT_TRUE(FMD_ReadSector(200, back.data(), backInfo, count));
  EXPECT_EQ(back, data);
  for (DWORD i = 0; i < count; ++i) {
    EXPECT_EQ(backInfo[i].dwReserved1, info[i].dwReserved1);
    EXPECT_EQ(backInfo[i].bOEMReserved, 0xFE);
    EXPECT_EQ(backInfo[i].wReserved2, info[i].wReserved2);
  }
  // With no data buffer only the spare is read. Finding 0xA002 in the third entry shows that the
  // SectorInfo pointer advances by itself, without relying on the data pointer.
  SectorInfo only[count] = {};
  ASSERT_TRUE(FMD_ReadSector(200, nullptr, only, count));
  EXPECT_EQ(only[2].wReserved2, 0xA002);
}

// Byte offsets added to the start of the source and target buffers.
struct Alignment {
  size_t write_offset;
  size_t read_offset;
};

class NandDriverAlignmentTest : public NandDriverTest,
                                public ::testing::WithParamInterface<Alignment> {};

// Writes from one address and reads to another, then checks both the bytes and the access width on
// the bus. The 8 extra bytes in each buffer leave room for the offsets, which go up to 3.
TEST_P(NandDriverAlignmentTest, AnyBufferAddressMovesTheSameBytes) {
  const Alignment a = GetParam();
  auto data = Pattern(3);
  alignas(8) std::vector<uint8_t> source(kDataBytes + 8), target(kDataBytes + 8, 0);
  std::copy(data.begin(), data.end(), source.begin() + a.write_offset);

  chip_->set_trace(true);
  ASSERT_TRUE(FMD_WriteSector(64, source.data() + a.write_offset, nullptr, 1));
  const std::string written = FormatTrace(chip_->take_trace());
  ASSERT_TRUE(FMD_ReadSector(64, target.data() + a.read_offset, nullptr, 1));
  const std::string read = FormatTrace(chip_->take_trace());

  EXPECT_TRUE(std::equal(data.begin(), data.end(), target.begin() + a.read_offset));
  // The expected width follows from the real address, not from the offset. A 512-byte part moves
  // as 128 words (W32x128) when the address is a multiple of 4, and as 512 single bytes (W8x512)
  // otherwise.
  const bool write_aligned = reinterpret_cast<uintptr_t>(source.data() + a.write_offset) % 4 == 0;
  const bool read_aligned = reinterpret_cast<uintptr_t>(target.data() + a.read_offset) % 4 == 0;
  EXPECT_NE(written.find(write_aligned ? "W32x128" : "W8x512"), std::string::npos) << written;
  EXPECT_NE(read.find(read_aligned ? "R32x128" : "R8x512"), std::string::npos) << read;
}

// With storage that starts on a word boundary, the four pairs give both sides aligned, only the
// write unaligned, only the read unaligned, and both unaligned.
INSTANTIATE_TEST_SUITE_P(Offsets, NandDriverAlignmentTest,
                         ::testing::Values(Alignment{0, 0}, Alignment{1, 0}, Alignment{0, 3},
                                           Alignment{2, 1}),
                         [](const auto& info) {
                           return "write_at_" + std::to_string(info.param.write_offset) + "_read_at_" +
                                  std::to_string(info.param.read_offset);
                         });

// `set` is passed to FMD_SetBlockStatus and `expected` is what FMD_GetBlockStatus must return
// afterwards. They differ where a bad mark hides the other flags.
struct StatusCase {
  const char* name;
  DWORD set;
  DWORD expected;
};

class NandBlockStatusTest : public NandDriverTest,
                            public ::testing::WithParamInterface<StatusCase> {};

// The block is written first, so the marks go onto a page that already holds data and codes. NAND
// programming can only turn ones into zeros, which is why a mark can be added later without an
// erase and why only the erase at the end takes it away.
TEST_P(NandBlockStatusTest, MarksOnAWrittenBlockHoldUntilItIsErased) {
  const StatusCase c = GetParam();
  const BLOCK_ID block = 300;
  auto data = Pattern(4);
  ASSERT_TRUE(FMD_WriteSector(block * kSectorsPerBlock, data.data(), nullptr, 1));
  ASSERT_TRUE(FMD_SetBlockStatus(block, c.set));
  EXPECT_EQ(FMD_GetBlockStatus(block), c.expected);
  EXPECT_EQ(ReadSector(block * kSectorsPerBlock), data) << "the data and its ECC stay intact";
  EXPECT_EQ(FMD_GetBlockStatus(block + 1), 0u) << "only the marked block";

  ASSERT_TRUE(FMD_EraseBlock(block));
  EXPECT_EQ(FMD_GetBlockStatus(block), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Status, NandBlockStatusTest,
    ::testing::Values(StatusCase{"reserved", BLOCK_STATUS_RESERVED, BLOCK_STATUS_RESERVED},
                      StatusCase{"readonly", BLOCK_STATUS_READONLY, BLOCK_STATUS_READONLY},
                      StatusCase{"both", BLOCK_STATUS_READONLY | BLOCK_STATUS_RESERVED,
                                 BLOCK_STATUS_READONLY | BLOCK_STATUS_RESERVED},
                      StatusCase{"bad", BLOCK_STATUS_BAD, BLOCK_STATUS_BAD},
                      StatusCase{"bad over reserved", BLOCK_STATUS_BAD | BLOCK_STATUS_RESERVED,
                                 BLOCK_STATUS_BAD},
                      StatusCase{"nothing", 0, 0}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in the name of a parameterized
      // test, so "bad over reserved" becomes "bad_over_reserved".
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// Sets the OEM flags first and the bad mark after them, so both bytes are programmed; the status
// must then be BAD alone, without the two flags. Byte 2053 is bBadBlock, the sixth byte of the
// spare, in page 2560, the first of block 40.
TEST_F(NandDriverTest, BadMarkWinsWhateverTheOemByteHolds) {
  ASSERT_TRUE(FMD_SetBlockStatus(40, BLOCK_STATUS_RESERVED | BLOCK_STATUS_READONLY));
  ASSERT_TRUE(NandMarkBlockBad(40));
  EXPECT_EQ(FMD_GetBlockStatus(40), BLOCK_STATUS_BAD);
  EXPECT_EQ(RawPage(40 * 64)[2053], 0x00);
}

// The unchanged set count shows that the call is refused before write enable is raised, not merely
// before the first command.
TEST_F(NandDriverTest, WriteWithoutAnyBufferFailsWithoutTouchingTheChip) {
  chip_->set_trace(true);
  const uint64_t sets = plat::control_lines::set_count(plat::control_lines::kNandWriteEnable);
  EXPECT_FALSE(FMD_WriteSector(10, nullptr, nullptr, 1));
  EXPECT_TRUE(chip_->take_trace().empty());
  EXPECT_EQ(plat::control_lines::set_count(plat::control_lines::kNandWriteEnable), sets);
}

// Valid sectors are 0 to 65535 and valid blocks 0 to 1023. The first write starts on the last
// valid sector but needs two, so the whole request must be refused before anything is programmed.
// The data is all zeros, so a stray write to page 0 would be visible in the last check.
TEST_F(NandDriverTest, SectorsAndBlocksPastTheChipAreRefused) {
  chip_->set_trace(true);
  std::vector<uint8_t> data(2 * kDataBytes, 0);
  EXPECT_FALSE(FMD_WriteSector(65535, data.data(), nullptr, 2)) << "would wrap to sector 0";
  EXPECT_FALSE(FMD_ReadSector(65536, data.data(), nullptr, 1));
  EXPECT_FALSE(FMD_EraseBlock(1024));
  EXPECT_EQ(FMD_GetBlockStatus(1024), BLOCK_STATUS_UNKNOWN);
  EXPECT_FALSE(FMD_SetBlockStatus(1024, BLOCK_STATUS_BAD));
  EXPECT_TRUE(chip_->take_trace().empty());
  EXPECT_EQ(RawPage(0), std::vector<uint8_t>(kPageBytes, 0xFF));
}

// set_count rises by one for each change of the line. Three sectors written in one call therefore
// add 2, not 6, and the erase adds 2 more, which gives before + 4.
TEST_F(NandDriverTest, WriteEnableIsHighOnlyAroundEachEraseAndProgramBatch) {
  const unsigned line = plat::control_lines::kNandWriteEnable;
  auto data = Pattern(5, 3 * kDataBytes);
  const uint64_t before = plat::control_lines::set_count(line);
  ASSERT_TRUE(FMD_WriteSector(0, data.data(), nullptr, 3));
  EXPECT_EQ(plat::control_lines::set_count(line), before + 2) << "one rise and one fall per batch";
  EXPECT_EQ(plat::control_lines::level(line), 0);
  ASSERT_TRUE(FMD_EraseBlock(0));
  EXPECT_EQ(plat::control_lines::set_count(line), before + 4);
  EXPECT_EQ(plat::control_lines::level(line), 0);
  ReadSector(0);
  EXPECT_EQ(plat::control_lines::set_count(line), before + 4) << "reads leave the line alone";
}

// The first sector is written before the protection is switched on, so there is something to lose.
// Sector 321 is the next page of the same block 5 and must still read as erased after the refused
// write.
TEST_F(NandDriverTest, WriteProtectedChipFailsEraseAndProgramAndKeepsItsContents) {
  auto data = Pattern(6);
  ASSERT_TRUE(FMD_WriteSector(5 * 64, data.data(), nullptr, 1));
  sim::nand::NandFaults faults;
  faults.write_protect = true;
  chip_->set_faults(faults);

  EXPECT_FALSE(FMD_EraseBlock(5));
  auto other = Pattern(7);
  EXPECT_FALSE(FMD_WriteSector(5 * 64 + 1, other.data(), nullptr, 1));
  EXPECT_EQ(ReadSector(5 * 64), data);
  EXPECT_EQ(ReadSector(5 * 64 + 1), std::vector<uint8_t>(kDataBytes, 0xFF));
}

// Faults are chosen by block number: 12 fails to erase and 13 fails to program, while their
// neighbours 11 and 14 work. A count of one each also shows that a failed operation is not tried
// again on the chip.
TEST_F(NandDriverTest, InjectedEraseAndProgramFailuresAreReported) {
  sim::nand::NandFaults faults;
  faults.erase_fail = {12};
  faults.program_fail = {13};
  chip_->set_faults(faults);
  auto data = Pattern(8);
  EXPECT_FALSE(FMD_EraseBlock(12));
  EXPECT_TRUE(FMD_EraseBlock(11));
  EXPECT_FALSE(FMD_WriteSector(13 * 64, data.data(), nullptr, 1));
  EXPECT_TRUE(FMD_WriteSector(14 * 64, data.data(), nullptr, 1));
  EXPECT_EQ(chip_->counters().erase_failures, 1u);
  EXPECT_EQ(chip_->counters().program_failures, 1u);
}

// Each flip names a page, a byte in the page and a bit. Bytes from 2048 on are in the spare, so a
// flip can also hit a stored code.
struct FlipCase {
  const char* name;
  std::vector<sim::nand::BitFlip> flips;  // in page 1000
  bool accepted;
  const char* message;
};

class NandReadFlipTest : public NandDriverTest, public ::testing::WithParamInterface<FlipCase> {};

// The flips are set after the write and change only what is read, so RawPage must still return the
// original data. The returned buffer is compared only for accepted reads; a rejected one promises
// nothing about its contents.
TEST_P(NandReadFlipTest, FlipsOnTheWayAreCorrectedOrRejected) {
  const FlipCase& c = GetParam();
  auto data = Pattern(9);
  ASSERT_TRUE(FMD_WriteSector(1000, data.data(), nullptr, 1));
  sim::nand::NandFaults faults;
  faults.read_flips = c.flips;
  chip_->set_faults(faults);

  plat::debug_log::LineWaiter log;
  BOOL ok = FALSE;
  auto back = ReadSector(1000, &ok);
  EXPECT_EQ(ok, c.accepted ? TRUE : FALSE);
  if (c.accepted) {
    EXPECT_EQ(back, data);
  }
  EXPECT_TRUE(log.seen(c.message)) << log.all_text();
  auto stored = RawPage(1000);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin())) << "the stored page is not changed";
}

// Byte 1300 is 2 * 512 + 276, so the message names byte 276 of part 2. Bytes 3, 600, 1100 and 2047
// fall in four different parts, and each part can repair one bit; bytes 10 and 20 share part 0,
// which is one too many. Byte 2060 is in the code of part 1, and sector 1000 is 0x3e8.
INSTANTIATE_TEST_SUITE_P(
    Flips, NandReadFlipTest,
    ::testing::Values(
        FlipCase{"data_bit", {{1000, 1300, 6}}, true, "byte = 276, bit = 6"},
        FlipCase{"one_bit_in_each_part", {{1000, 3, 0}, {1000, 600, 1}, {1000, 1100, 2}, {1000, 2047, 7}},
                 true, "RESULT : one bit error"},
        FlipCase{"two_bits_in_a_part", {{1000, 10, 0}, {1000, 20, 0}}, false,
                 "Sector data (sector 0x3e8) Unable to correct invalid data!"},
        FlipCase{"stored_code_bit", {{1000, 2060, 3}}, false, "NAND ECC :: ECC code 1 bit fail"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call has its own way to report the timeout: FALSE, BLOCK_STATUS_UNKNOWN or a null pointer.
TEST_F(NandDriverTest, ChipThatStaysBusyFailsEveryOperationInsteadOfHanging) {
  plat::clock::set_speed(1000);  // the 100 ms bound passes in a tenth of a millisecond
  sim::nand::NandFaults faults;
  faults.never_ready = true;
  chip_->set_faults(faults);
  std::vector<uint8_t> data(kDataBytes, 0x5A);
  EXPECT_FALSE(FMD_EraseBlock(3));
  EXPECT_FALSE(FMD_WriteSector(3 * 64, data.data(), nullptr, 1));
  EXPECT_FALSE(FMD_ReadSector(3 * 64, data.data(), nullptr, 1));
  EXPECT_EQ(FMD_GetBlockStatus(3), BLOCK_STATUS_UNKNOWN);
  EXPECT_EQ(FMD_InitOffset0(nullptr, nullptr, nullptr), nullptr);
}

// Erase, write and read each have to poll through 5 busy answers, so at least 15 status reads are
// expected. It is a lower bound because an operation may wait more than once.
TEST_F(NandDriverTest, SlowChipIsWaitedFor) {
  sim::nand::NandFaults faults;
  faults.busy_polls = 5;
  chip_->set_faults(faults);
  auto data = Pattern(10);
  const auto before = chip_->counters().status_reads;
  ASSERT_TRUE(FMD_EraseBlock(20));
  ASSERT_TRUE(FMD_WriteSector(20 * 64, data.data(), nullptr, 1));
  EXPECT_EQ(ReadSector(20 * 64), data);
  EXPECT_GE(chip_->counters().status_reads - before, 5u * 3);
}

// The refused erase matters because an erase sets the whole block to 0xFF, and the factory's mark
// would be lost with it.
TEST_F(NandDriverTest, FactoryBadBlockReadsBadAndCannotBeErased) {
  sim::nand::NandFaults faults;
  faults.factory_bad = {77};
  chip_->set_faults(faults);
  EXPECT_EQ(FMD_GetBlockStatus(77), BLOCK_STATUS_BAD);
  EXPECT_FALSE(FMD_EraseBlock(77));
  EXPECT_EQ(FMD_GetBlockStatus(77), BLOCK_STATUS_BAD);
  EXPECT_EQ(FMD_GetBlockStatus(78), 0u);
}

}  // namespace
}  // namespace nand_test
