// The pmc.faults file: each line's fault, comments, and lines that are not faults.
#include <gtest/gtest.h>

#include <fstream>

#include "pmc_faults_file.h"
#include "temp_profile.h"

namespace {

using sim::pmc::kEvery;
using sim::pmc::PmcFaults;

TEST(PmcFaultsFileTest, ReadsEveryKindOfFault) {
  PmcFaults f;
  std::string error;
  // The text also covers a comment after a value, a leading tab, a CR before the line end and an
  // empty line.
  ASSERT_TRUE(sim::pmc::parse_pmc_faults("# a PMC with every fault\n"
                                         "silent_syncs 3\n"
                                         "silent_block 2   # the second block\n"
                                         "wrong_ack 4 ?\n"
                                         "\tslow_ack all 700\r\n"
                                         "version_length 5\n"
                                         "\n",
                                         f, &error))
      << error;
  EXPECT_EQ(f.unanswered_syncs, 3u);
  EXPECT_EQ(f.silent_block, 2u);
  EXPECT_EQ(f.wrong_ack_block, 4u);
  EXPECT_EQ(f.wrong_ack, '?');
  EXPECT_EQ(f.slow_ack_block, kEvery);
  EXPECT_EQ(f.slow_ack_ms, 700);
  EXPECT_EQ(f.version_length, 5u);

  // Parsed into the same `f`, so leftovers from the first text would show. wrong_ack without a
  // character means 'N', and the last line needs no line end.
  ASSERT_TRUE(sim::pmc::parse_pmc_faults("no_sync\nwrong_ack 1\nslow_ack 3 1500", f, &error)) << error;
  EXPECT_EQ(f.unanswered_syncs, kEvery);
  EXPECT_EQ(f.wrong_ack, 'N');
  EXPECT_EQ(f.slow_ack_block, 3u);
  EXPECT_EQ(f.silent_block, 0u) << "each parse starts from no faults";
}

TEST(PmcFaultsFileTest, NamesTheLineThatIsNotAFault) {
  // Blocks count from 1, so 0 is refused. "all" is accepted for slow_ack but not for silent_block.
  // The others have a value missing, malformed, out of range or left over, or an unknown name.
  const char* bad[] = {
      "silent_block 0",  "silent_block all", "silent_syncs -1", "slow_ack 2",       "slow_ack x 10",
      "wrong_ack 2 NO",  "version_length 9", "no_sync 1",       "reboot_on_start", "silent_block 2 3",
  };
  for (const char* line : bad) {
    PmcFaults f;
    // A value that none of the bad lines sets, so either a reset or a partial parse would show.
    f.silent_block = 7;
    std::string error;
    EXPECT_FALSE(sim::pmc::parse_pmc_faults(std::string("# first\n") + line + "\n", f, &error)) << line;
    // The comment line counts too, so the bad line is number 2.
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(f.silent_block, 7u) << "nothing taken from a bad file";
  }
}

TEST(PmcFaultsFileTest, MissingFileMeansNoFaults) {
  testing_support::TempDir dir;
  PmcFaults f;
  // Set beforehand to show that a missing file clears the faults instead of leaving the old ones.
  f.silent_block = 3;
  std::string error;
  ASSERT_TRUE(sim::pmc::read_pmc_faults(dir.path() / "pmc.faults", f, &error)) << error;
  EXPECT_EQ(f.silent_block, 0u);
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(dir.path() / "pmc.faults") << "silent_block 5\n";
  ASSERT_TRUE(sim::pmc::read_pmc_faults(dir.path() / "pmc.faults", f, &error)) << error;
  EXPECT_EQ(f.silent_block, 5u);
}

}  // namespace
