// The nand.faults format.
#include <gtest/gtest.h>

#include <fstream>

#include "nand_faults.h"
#include "temp_profile.h"

namespace {

using sim::nand::NandFaults;

// Numbers may be decimal or hex (0x28 is 40), ranges include both ends, and a # starts a comment
// even after a fault. The second flip uses the highest valid page, byte and bit.
TEST(NandFaultsTest, ParsesEveryKindOfFault) {
  NandFaults f;
  std::string error;
  ASSERT_TRUE(sim::nand::parse_faults(
      "# factory bad blocks\n"
      "bad 5 17 300-302\n"
      "erase_fail 0x28   # block 40\n"
      "program_fail 41 42\n"
      "flip 2048 100 3\n"
      "flip 65535 2111 7\n"
      "\n"
      "power_cut 1000\n"
      "busy 3\n"
      "never_ready\n"
      "write_protect\n",
      f, &error)) << error;
  EXPECT_EQ(f.factory_bad, (std::set<uint32_t>{5, 17, 300, 301, 302}));
  EXPECT_EQ(f.erase_fail, (std::set<uint32_t>{40}));
  EXPECT_EQ(f.program_fail, (std::set<uint32_t>{41, 42}));
  ASSERT_EQ(f.read_flips.size(), 2u);
  EXPECT_EQ(f.read_flips[0], (sim::nand::BitFlip{2048, 100, 3}));
  EXPECT_EQ(f.read_flips[1], (sim::nand::BitFlip{65535, 2111, 7}));
  EXPECT_EQ(f.power_cut_after, 1000u);
  EXPECT_EQ(f.busy_polls, 3u);
  EXPECT_TRUE(f.never_ready);
  EXPECT_TRUE(f.write_protect);
}

// `error` is a part of the expected message, not all of it.
struct BadLine {
  const char* text;
  const char* error;
};

TEST(NandFaultsTest, RefusesBadLinesNamingThem) {
  const BadLine cases[] = {
      {"bda 5", "line 1: bda: unknown fault"},
      {"bad", "line 1: bad: no block given"},
      {"\nbad 1024", "line 2: bad: 1024 is out of range"},
      {"bad 9-3", "range 9-3 runs backwards"},
      {"erase_fail x", "'x' is not a number"},
      {"flip 1 2", "flip: takes 3 arguments"},
      {"flip 1 2112 0", "2112 is out of range"},
      {"flip 1 2 8", "8 is out of range"},
      {"power_cut", "power_cut: takes 1 argument"},
      {"never_ready now", "never_ready: takes 0 arguments"},
  };
  for (const BadLine& c : cases) {
    NandFaults f;
    f.busy_polls = 9;
    std::string error;
    EXPECT_FALSE(sim::nand::parse_faults(c.text, f, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    EXPECT_EQ(f.busy_polls, 9u) << "a refused file changes nothing";
  }
}

// A missing file is a success that resets the faults to their defaults, and the never_ready set
// before the call must be gone. The same path is then loaded again once the file exists.
TEST(NandFaultsTest, MissingFileMeansNoFaults) {
  testing_support::TempDir dir;
  NandFaults f;
  f.never_ready = true;
  std::string error;
  ASSERT_TRUE(sim::nand::load_faults(dir.path() / "nand.faults", f, &error));
  EXPECT_EQ(f, NandFaults{});
  std::ofstream(dir.path() / "nand.faults") << "program_fail 3\n";
  ASSERT_TRUE(sim::nand::load_faults(dir.path() / "nand.faults", f, &error));
  EXPECT_EQ(f.program_fail, (std::set<uint32_t>{3}));
}

}  // namespace
