// A fresh simulated chip on its own image file, behind the NAND window of the register bus.
// NandDriverTest also initialises the driver. Both check at the end that no register access
// was refused, that the chip saw no protocol error, that kernel mode was restored and that
// the write enable line is low again.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nand_chip.h"
#include "temp_profile.h"

namespace nand_test {

class ChipTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the chip again on the same image (after the test has dropped it).
  std::shared_ptr<sim::nand::NandChip> Reopen(sim::nand::NandChip::Options options = {});

  std::vector<uint8_t> RawPage(uint32_t row) const;

  testing_support::TempDir dir_;
  std::shared_ptr<sim::nand::NandChip> chip_;
  // Set by a test that expects protocol errors or refused accesses.
  bool expect_clean_bus_ = true;
};

class NandDriverTest : public ChipTest {
 protected:
  void SetUp() override;
};

// The chip's cycles in a compact form: "C80 A00 ... W32x128 R8" (C command, A address,
// W data in, R data out; runs of equal data cycles are counted, their values left out).
std::string FormatTrace(const std::vector<sim::nand::BusCycle>& cycles);

// A pseudo-random sector of 2048 bytes.
std::vector<uint8_t> Pattern(uint32_t seed, size_t bytes = 2048);

}  // namespace nand_test
