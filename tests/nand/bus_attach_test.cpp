// The chip of the current device profile behind the NAND window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nand_bus_attach.h"
#include "nand_driver.h"
#include "nand_geometry.h"
#include "platform/kernel.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/register_bus.h"
#include "temp_profile.h"

namespace {

class NandAttachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::debug_log::set_quiet(true);
    plat::register_bus().reset();
  }
  void TearDown() override {
    // Takes the chip off the bus while profile_ still exists, since fixture members are destroyed
    // only after TearDown.
    sim::nand::detach_from_bus();
    plat::debug_log::set_quiet(false);
  }
  testing_support::TempProfile profile_;
};

TEST_F(NandAttachTest, ImageIsMadeWhenTheWindowIsFirstMapped) {
  // Attaching alone creates no image. The driver's init maps the window, and that mapping opens
  // the chip and makes the file.
  sim::nand::attach_to_bus(profile_.profile());
  const auto image = profile_.profile()->nand_image();
  EXPECT_FALSE(std::filesystem::exists(image));
  ASSERT_NE(FMD_InitOffset0(nullptr, nullptr, nullptr), nullptr);
  ASSERT_TRUE(std::filesystem::exists(image));
  EXPECT_EQ(std::filesystem::file_size(image), sim::nand::kImageBytes);
  // Filled with zeros so that the 0xFF bytes expected below must come from the read.
  std::vector<uint8_t> data(2048, 0);
  ASSERT_TRUE(FMD_ReadSector(65535, data.data(), nullptr, 1));
  EXPECT_EQ(data, std::vector<uint8_t>(2048, 0xFF));
  EXPECT_TRUE(sim::nand::attached_chip());
}

TEST_F(NandAttachTest, FaultsOfTheProfileApply) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // chip is opened.
  std::ofstream(profile_.profile()->nand_faults()) << "bad 7\nerase_fail 8\n";
  sim::nand::attach_to_bus(profile_.profile());
  ASSERT_NE(FMD_InitOffset0(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(FMD_GetBlockStatus(7), BLOCK_STATUS_BAD);
  EXPECT_FALSE(FMD_EraseBlock(8));
  // Block 9 is not in the file and shows that the erase failure applies to block 8 alone.
  EXPECT_TRUE(FMD_EraseBlock(9));
}

TEST_F(NandAttachTest, FaultsFileThatDoesNotParseKeepsTheWindowUnmapped) {
  // The first line is valid, yet one bad line rejects the whole file: no chip is made, the mapping
  // fails and the driver's init returns null.
  std::ofstream(profile_.profile()->nand_faults()) << "bad 7\nexplode 3\n";
  sim::nand::attach_to_bus(profile_.profile());
  plat::debug_log::LineWaiter log;
  EXPECT_EQ(FMD_InitOffset0(nullptr, nullptr, nullptr), nullptr);
  EXPECT_TRUE(log.seen("nand.faults line 2: explode: unknown fault")) << log.all_text();
  EXPECT_FALSE(sim::nand::attached_chip());
}

}  // namespace
