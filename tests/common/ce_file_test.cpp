/*
 * Checks the return values of CCeFile against real files: 1 or 0 for most operations, element
 * counts for reads and writes, and -1 where no length or error state is available. Device paths
 * such as \NAND Flash\k.bin lead to files in a temporary profile, which each test that opens a
 * file creates first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ce_file.h"
#include "temp_profile.h"

namespace {

using testing_support::TempProfile;

TEST(CCeFile, WithoutAStreamEveryOperationGivesItsFailureValue) {
  CCeFile file;
  char buf[4];
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.Read(buf, 1, 4), 0u);
  EXPECT_EQ(file.Write(buf, 1, 4), 0u);
  EXPECT_EQ(file.Seek(0, 0), 0);
  EXPECT_EQ(file.Tell(), 0);
  EXPECT_EQ(file.Flush(), 0);
  EXPECT_EQ(file.IsEof(), 0);
  EXPECT_EQ(file.GetLength(), -1);
  EXPECT_EQ(file.GetError(), -1);
}

TEST(CCeFile, MissingFileLeavesNoStream) {
  TempProfile profile;
  CCeFile file;
  EXPECT_EQ(file.Open(u"\\SD Card\\KXMT50FWDATA.FWD", u"rb"), 0);
  EXPECT_EQ(file.GetLength(), -1);
  EXPECT_EQ(file.Close(), 0);
}

TEST(CCeFile, LengthThatALongCannotHoldIsNoLength) {
  TempProfile profile;
  profile.write("SD Card/big.bin", "x");
  // LONG has 32 bits, so 0x7FFFFFFF is the largest length it can report. 4 GiB + 3000 cut to 32
  // bits would look like a believable 3000, so the size must be checked before it is narrowed.
  struct Case {
    uint64_t size;
    LONG length;
  } cases[] = {
      {0x7FFFFFFFu, 0x7FFFFFFF},
      {0x80000000u, -1},
      {(uint64_t{4} << 30) + 3000, -1},  // not 3000
  };
  for (const Case& c : cases) {
    std::filesystem::resize_file(profile.host("SD Card/big.bin"), c.size);  // sparse
    CCeFile file;
    ASSERT_EQ(file.Open(u"\\SD Card\\big.bin", u"rb"), 1);
    EXPECT_EQ(file.GetLength(), c.length) << c.size;
    file.Close();
  }
}

TEST(CCeFile, LengthKeepsThePositionAndShortReadsHitTheEnd) {
  TempProfile profile;
  profile.write("NAND Flash/k.bin", std::string(1000, 'k'));
  CCeFile file;
  ASSERT_EQ(file.Open(u"\\NAND Flash\\k.bin", u"rb"), 1);
  char buf[100];
  EXPECT_EQ(file.Read(buf, 1, 100), 100u);
  EXPECT_EQ(file.GetLength(), 1000);
  // Asking for the length must not move the position from where the read left it.
  EXPECT_EQ(file.Tell(), 100);

  // Origin 2 is the end of the file: 1000 - 50 = 950. The read of 78 then gets the last 50, and
  // only that attempt to pass the end sets the end-of-file state, which isn't an error.
  EXPECT_EQ(file.Seek(-50, 2), 1);
  EXPECT_EQ(file.IsEof(), 0);
  EXPECT_EQ(file.Read(buf, 1, 78), 50u);
  EXPECT_EQ(file.IsEof(), 1);
  EXPECT_EQ(file.GetError(), 0);

  EXPECT_EQ(file.Seek(0, 2), 1);
  EXPECT_EQ(file.Tell(), 1000);
  EXPECT_EQ(file.Seek(-1, 0), 0) << "before the start";
  EXPECT_EQ(file.Close(), 1);
  // The first close gave up the stream, so the second has nothing to close and returns 0.
  EXPECT_EQ(file.Close(), 0);
}

TEST(CCeFile, WholeElementsAreCounted) {
  TempProfile profile;
  profile.write("NAND Flash/h.bin", std::string(100, 'h'));
  CCeFile file;
  ASSERT_EQ(file.Open(u"\\NAND Flash\\h.bin", u"rb"), 1);
  char header[78];
  // With element size 78 and count 1 the result is elements, not bytes: 100 bytes hold one whole
  // element.
  EXPECT_EQ(file.Read(header, 78, 1), 1u);
  EXPECT_EQ(file.Read(header, 78, 1), 0u) << "22 bytes left are no whole element";
  file.Close();
}

TEST(CCeFile, WriteFlushAndReadBack) {
  TempProfile profile;
  CCeFile file;
  ASSERT_EQ(file.Open(u"\\NAND Flash\\gps.log", u"wb"), 1);
  EXPECT_EQ(file.Write("$GPGGA,", 1, 7), 7u);
  // Written data may still sit in the stream's buffer; the flush lets the separate read below see
  // it while the file is open.
  EXPECT_EQ(file.Flush(), 1);
  EXPECT_EQ(profile.read("NAND Flash/gps.log"), "$GPGGA,");
  // Nothing is requested, so a null buffer is accepted.
  EXPECT_EQ(file.Read(nullptr, 0, 0), 0u);
  EXPECT_EQ(file.Close(), 1);
}

}  // namespace
