/*
 * Puts a simulated chip with its own image behind the register bus, checks after each test that
 * the bus was left in order, and makes traces and data for comparison. Setup resets the shared bus
 * and lines before it opens and attaches the chip, and the driver fixture builds on that. A test
 * may swap the chip by reopening the image; teardown checks whichever chip is current, then
 * detaches it.
 */
#include "chip_fixture.h"

#include <cstdio>
#include <random>

#include "nand_bus_attach.h"
#include "nand_driver.h"
#include "nand_geometry.h"
#include "platform/kernel.h"
#include "platform/sys/clock.h"
#include "platform/sys/control_lines.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/register_bus.h"

namespace nand_test {

void ChipTest::SetUp() {
  plat::debug_log::set_quiet(true);
  plat::register_bus().reset();
  plat::control_lines::reset();
  chip_ = Reopen();
  ASSERT_TRUE(chip_);
  ASSERT_TRUE(sim::nand::attach_chip(chip_));
}

std::shared_ptr<sim::nand::NandChip> ChipTest::Reopen(sim::nand::NandChip::Options options) {
  std::string error;
  auto chip = sim::nand::NandChip::open(dir_.path() / "nand.img", std::move(options), &error);
  // A failed open is recorded with its error but still returns null, so callers assert the result
  // before they attach it.
  EXPECT_TRUE(chip) << error;
  return chip;
}

void ChipTest::TearDown() {
  if (expect_clean_bus_) {
    EXPECT_EQ(plat::register_bus().refused_count(), 0u) << "a register access was refused";
    if (chip_) {
      EXPECT_EQ(chip_->counters().protocol_errors, 0u);
    }
  }
  // SetKMode returns the mode it replaces, so this one call both checks for leftover kernel mode
  // and clears it for the next test.
  EXPECT_FALSE(SetKMode(FALSE)) << "kernel mode was left on";
  EXPECT_EQ(plat::control_lines::level(plat::control_lines::kNandWriteEnable), 0)
      << "write enable was left high";
  sim::nand::detach_from_bus();
  plat::register_bus().reset();
  plat::clock::reset();
  plat::debug_log::set_quiet(false);
}

std::vector<uint8_t> ChipTest::RawPage(uint32_t row) const {
  std::vector<uint8_t> page(sim::nand::kPageBytes);
  // Reads from the chip directly, not over the bus, so it needs no kernel mode and still works
  // after a simulated power cut.
  chip_->read_raw(row, page.data());
  return page;
}

void NandDriverTest::SetUp() {
  ChipTest::SetUp();
  // A failed ASSERT leaves only the base SetUp, not this one; without the check the driver would
  // be initialised with no chip.
  if (HasFatalFailure()) return;
  ASSERT_NE(FMD_InitOffset0(nullptr, nullptr, nullptr), nullptr);
}

std::string FormatTrace(const std::vector<sim::nand::BusCycle>& cycles) {
  using Kind = sim::nand::BusCycle::Kind;
  std::string out;
  // No step in the loop header: a command or address moves on by one, a data run by its whole
  // length.
  for (size_t i = 0; i < cycles.size();) {
    const auto& c = cycles[i];
    char token[32];
    if (c.kind == Kind::kCommand || c.kind == Kind::kAddress) {
      std::snprintf(token, sizeof token, "%c%02X", c.kind == Kind::kCommand ? 'C' : 'A', c.value);
      ++i;
    } else {
      // Counts neighbouring cycles of the same direction and width: 128 words in become W32x128, a
      // single byte out becomes R8.
      size_t run = i;
      while (run < cycles.size() && cycles[run].kind == c.kind && cycles[run].width == c.width) ++run;
      const char kind = c.kind == Kind::kDataIn ? 'W' : 'R';
      if (run - i == 1)
        std::snprintf(token, sizeof token, "%c%u", kind, c.width);
      else
        std::snprintf(token, sizeof token, "%c%ux%zu", kind, c.width, run - i);
      i = run;
    }
    if (!out.empty()) out += ' ';
    out += token;
  }
  return out;
}

std::vector<uint8_t> Pattern(uint32_t seed, size_t bytes) {
  // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(bytes);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

}  // namespace nand_test
