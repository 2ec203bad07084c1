// Framing: which lines hold good sentences, and how everything else is counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_scanner.h"

namespace gpsreport {
namespace {

// Each case gives a piece of log, the sentences ScanLog should pass to its callback, and the
// expected counters in the order of the fields. CountsEveryLine runs a case and then checks two
// sums that hold for any input. A separate test covers the two checksum functions that decide
// between good and bad.
struct ScanCase {
  const char* name;
  std::string data;
  std::vector<std::string> good;
  uint64_t bad_checksum, cut, doubled_dollar, junk_lines, junk_bytes, comment_lines, blank_lines, over_length;
};

// 8 + 90 = 98 characters, and "*" with two digits makes 101. It must stay above kCases, which
// reads it during initialization, in order of definition.
const std::string kLong = "$GYOACC," + std::string(90, '1');

// The sum leaves out "$" and stops before "*", so it is the same for a bare body and a finished
// sentence. It fits in two hex digits.
std::string WithChecksum(const std::string& body) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", ComputedChecksum(body));
  return body + "*" + hex;
}

// A sentence with "*" but no valid digits counts as a bad checksum, one without "*" as cut. Junk
// bytes leave out the line end: "4,060,48,07,00" gives 14, and the four bytes before and two after
// the sentence give 6. The literal "\x01\x02" "ab" is split because the hex escape would otherwise
// take in the letters.
const ScanCase kCases[] = {
    {"GoodWithCrLf", "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n", {"$GPGLL,4916.45,N,12311.12,W,225444,A*31"},
     0, 0, 0, 0, 0, 0, 0, 0},
    {"LowerCaseHexIsGood", "$KXMT,0*16\n$GPGSA,A,1,,,,,,,,,,,,,,,*1e\n", {"$KXMT,0*16", "$GPGSA,A,1,,,,,,,,,,,,,,,*1e"},
     0, 0, 0, 0, 0, 0, 0, 0},
    {"LastLineWithoutNewline", "$KXMT,0*16", {"$KXMT,0*16"}, 0, 0, 0, 0, 0, 0, 0, 0},
    {"WrongChecksum", "$KXMT,0*17\n", {}, 1, 0, 0, 0, 0, 0, 0, 0},
    {"StarWithoutDigits", "$GPBOD,,T,,M,,*\n", {}, 1, 0, 0, 0, 0, 0, 0, 0},
    {"NonHexDigits", "$KXMT,0*1G\n", {}, 1, 0, 0, 0, 0, 0, 0, 0},
    {"CutAtTheLineEnd", "$GNRMC,001053.00,A,4404.14083,N,12118.85886,W,0.\r\n", {}, 0, 1, 0, 0, 0, 0, 0, 0},
    {"CutByTheNextSentence", "$GPGSV,4,1,15,02,11,115,36,0$KXMT,0*16\n", {"$KXMT,0*16"}, 0, 1, 0, 0, 0, 0, 0, 0},
    {"TwoOnOneLine", "$KXMT,0*16$KXMT,0*16\n", {"$KXMT,0*16", "$KXMT,0*16"}, 0, 0, 0, 0, 0, 0, 0, 0},
    {"DoubledDollarTakesTheSecond", "$$KXMT,0*16\n", {"$KXMT,0*16"}, 0, 0, 1, 0, 0, 0, 0, 0},
    {"JunkAroundASentence", "\x01\x02" "ab$KXMT,0*16xy\n", {"$KXMT,0*16"}, 0, 0, 0, 0, 6, 0, 0, 0},
    {"JunkLine", "4,060,48,07,00\r\n", {}, 0, 0, 0, 1, 14, 0, 0, 0},
    {"CommentsAndBlanks", "# Name: x\n\n  \r\n$KXMT,0*16\n", {"$KXMT,0*16"}, 0, 0, 0, 0, 0, 1, 2, 0},
    {"OverLengthIsGoodButCounted", WithChecksum(kLong) + "\n", {WithChecksum(kLong)}, 0, 0, 0, 0, 0, 0, 0, 1},
};

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, CountsEveryLine) {
  const ScanCase& c = GetParam();
  ScanCounts counts;
  std::vector<std::string> good;
  // The callback receives a view, so the text is copied into a string of its own.
  ScanLog(c.data, &counts, [&](std::string_view s) { good.emplace_back(s); });
  EXPECT_EQ(good, c.good);
  EXPECT_EQ(counts.good, c.good.size());
  EXPECT_EQ(counts.bad_checksum, c.bad_checksum);
  EXPECT_EQ(counts.cut, c.cut);
  EXPECT_EQ(counts.doubled_dollar, c.doubled_dollar);
  EXPECT_EQ(counts.junk_lines, c.junk_lines);
  EXPECT_EQ(counts.junk_bytes, c.junk_bytes);
  EXPECT_EQ(counts.comment_lines, c.comment_lines);
  EXPECT_EQ(counts.blank_lines, c.blank_lines);
  EXPECT_EQ(counts.over_length, c.over_length);
  // A started sentence ends up in exactly one of the three: "CutByTheNextSentence" has 1 good and
  // 1 cut, so 2. Over-length sentences are already among these and are not added.
  EXPECT_EQ(counts.sentences, counts.good + counts.bad_checksum + counts.cut);
  // Line ends, comments and junk count as bytes too.
  EXPECT_EQ(counts.bytes, c.data.size());
}

INSTANTIATE_TEST_SUITE_P(Lines, ScanTest, ::testing::ValuesIn(kCases), [](const auto& info) { return info.param.name; });

TEST(ChecksumTest, StatedAgainstComputed) {
  EXPECT_EQ(StatedChecksum("$KXMT,0*16"), 0x16);
  EXPECT_EQ(ComputedChecksum("$KXMT,0*16"), 0x16);
  // One digit, a missing "$" or anything after the second digit gives -1, a value no one-byte
  // checksum can have.
  EXPECT_EQ(StatedChecksum("$KXMT,0*1"), -1);
  EXPECT_EQ(StatedChecksum("KXMT,0*16"), -1);
  EXPECT_EQ(StatedChecksum("$KXMT,0*16x"), -1);
}

}  // namespace
}  // namespace gpsreport
