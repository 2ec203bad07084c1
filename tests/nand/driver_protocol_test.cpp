// The exact register cycles of the driver's operations, as the chip sees them.
#include <gtest/gtest.h>

#include <vector>

#include "chip_fixture.h"
#include "nand_driver.h"

namespace nand_test {
namespace {

// Read Status, then one status byte (the chip is ready at once).
const std::string kWait = "C70 R8";
// After an erase or a program: Read Status before every poll.
const std::string kWaitAfterOperation = "C70 R8";

TEST_F(NandDriverTest, EraseSendsTheRowOfTheBlocksFirstPage) {
  chip_->set_trace(true);
  ASSERT_TRUE(FMD_EraseBlock(0x123));  // row 0x48C0
  EXPECT_EQ(FormatTrace(chip_->take_trace()), "C60 AC0 A48 CD0 " + kWaitAfterOperation);
}

TEST_F(NandDriverTest, AlignedWriteSendsPartsEachWithRandomDataInputToTheNext) {
  auto data = Pattern(1);
  chip_->set_trace(true);
  ASSERT_TRUE(FMD_WriteSector(0x1234, data.data(), nullptr, 1));
  EXPECT_EQ(FormatTrace(chip_->take_trace()),
            "C80 A00 A00 A34 A12 "
            "W32x128 C85 A00 A02 W32x128 C85 A00 A04 W32x128 C85 A00 A06 W32x128 C85 A00 A08 "
            "W32x5 C10 " + kWaitAfterOperation);
}

TEST_F(NandDriverTest, SpareOnlyWriteGoesToColumn2048) {
  SectorInfo info = {0xFFFFFFFF, 0xFE, 0xFF, 0xFFFF};
  chip_->set_trace(true);
  ASSERT_TRUE(FMD_WriteSector(0x40, nullptr, &info, 1));
  EXPECT_EQ(FormatTrace(chip_->take_trace()), "C80 A00 A08 A40 A00 W32x2 C10 " + kWaitAfterOperation);
}

TEST_F(NandDriverTest, AlignedReadIssuesOneReadPagePerPartThenRandomDataOutput) {
  std::vector<uint8_t> data(2048);
  chip_->set_trace(true);
  ASSERT_TRUE(FMD_ReadSector(0x0201, data.data(), nullptr, 1));
  std::string expected = "CFF";
  for (int k = 0; k < 4; ++k) {
    char column[8];
    std::snprintf(column, sizeof column, "A%02X", 2 * k);
    expected += " " + kWait + " C00 A00 " + column + " A01 A02 C30 " + kWait + " C00 R32x128";
  }
  expected += " C05 A00 A08 CE0 R32x5";
  EXPECT_EQ(FormatTrace(chip_->take_trace()), expected);
}

TEST_F(NandDriverTest, BlockStatusReadsOnlyTheSpareOfTheFirstPage) {
  chip_->set_trace(true);
  EXPECT_EQ(FMD_GetBlockStatus(2), 0u);  // row 0x80
  EXPECT_EQ(FormatTrace(chip_->take_trace()),
            "CFF " + kWait + " CFF " + kWait + " " + kWait + " " + kWait + " " + kWait +
                " C00 A00 A08 A80 A00 C30 " + kWait + " C00 R32x2");
}

}  // namespace
}  // namespace nand_test
