// What the board reads (status requests) and how it reads logs to replay.
#include <gtest/gtest.h>

#include "nmea_log.h"
#include "status_requests.h"

namespace {

using namespace std::string_literals;
using sim::gps::StatusRequestReader;

TEST(StatusRequestReaderTest, RequestsAndTheirChecksums) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::pair<int, bool>> requests;  // digit, checksum right
  };
  // A well-formed request with a wrong checksum is still reported, with the flag false, while a
  // letter, two digits or a one-digit checksum gives no request. The noise bytes need the `s`
  // suffix, as they contain a NUL at which a plain literal would end.
  const Case cases[] = {
      {"digit 0", "$KXMT,0*16\r\n", {{0, true}}},
      {"lower-case hex", "$KXMT,9*1f\r\n", {{9, true}}},
      {"wrong checksum", "$KXMT,0*17\r\n", {{0, false}}},
      {"two at once", "$KXMT,0*16\r\n$KXMT,2*14\r\n", {{0, true}, {2, true}}},
      {"noise around", "\xff\x00garbage$KXMT,0*16\r\nmore"s, {{0, true}}},
      {"restart at $", "$KX$KXMT,0*16\r\n", {{0, true}}},
      {"not a request", "$GPGGA,1*00\r\n$KXMT,a*16\r\n$KXMT,01*16\r\n$KXMT,0*1\r\n", {}},
      {"unfinished", "$KXMT,0*16", {}},
  };
  for (const Case& c : cases) {
    // The reader keeps an unfinished request between feeds, so each case gets a new one.
    StatusRequestReader reader;
    std::vector<std::pair<int, bool>> got;
    for (const auto& r : reader.feed(c.bytes)) got.emplace_back(r.digit, r.checksum_ok);
    EXPECT_EQ(got, c.requests) << c.what;
  }
}

TEST(StatusRequestReaderTest, ARequestSplitAcrossReads) {
  StatusRequestReader reader;
  EXPECT_TRUE(reader.feed("$KXM").empty());
  EXPECT_TRUE(reader.feed("T,0*1").empty());
  // The request appears with the read that brings its line end, and its text leaves CR LF out.
  auto requests = reader.feed("6\r\n");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, "$KXMT,0*16");
  EXPECT_TRUE(requests[0].checksum_ok);
}

TEST(NmeaLogTest, CommentLinesAreLeftOutAndLinesKeepTheirEnds) {
  std::string log =
      "# Name: test\n"
      "$GPGGA,123519,4807.038,N*47\r\n"
      "#comment in the middle\n"
      "garbage\x01\x02\n"
      "$GPRMC,1*00";  // no line end at the end
  // Each line keeps its own ending, be it CR LF, LF or none, so joining the lines gives the log
  // back without its comments.
  auto lines = sim::gps::split_nmea_log(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].bytes, "$GPGGA,123519,4807.038,N*47\r\n");
  EXPECT_EQ(lines[1].bytes, "garbage\x01\x02\n");
  EXPECT_EQ(lines[2].bytes, "$GPRMC,1*00");
  EXPECT_EQ(sim::gps::replay_bytes(lines),
            "$GPGGA,123519,4807.038,N*47\r\ngarbage\x01\x02\n$GPRMC,1*00");
}

TEST(NmeaLogTest, FixTimes) {
  struct Case {
    const char* line;
    double seconds;  // -1: none
  };
  // The time sits in different fields: first in GGA, RMC and ZDA, fifth in GLL. 01:02:03.04 is
  // 3600 + 120 + 3.04 = 3723.04. The 120000 in GPGSV is no time, 1234 is too short and 996060 is
  // out of range.
  const Case cases[] = {
      {"$GPGGA,123519,4807.038,N*47", 12 * 3600 + 35 * 60 + 19},
      {"$GNRMC,235959.50,A*00", 23 * 3600 + 59 * 60 + 59.5},
      {"$$GNGGA,000001.00,x*00", 1},
      {"$GPGLL,4916.45,N,12311.12,W,225444,A*31", 22 * 3600 + 54 * 60 + 44},
      {"$GPZDA,010203.04,20,12,2026*00", 3723.04},
      {"$GPGSV,3,1,11,120000*00", -1},
      {"$GPGGA,,,*00", -1},
      {"$GPGGA,1234*00", -1},
      {"$GPGGA,996060*00", -1},
      {"garbage", -1},
      {"$PGRME,15.0,M*00", -1},
  };
  for (const Case& c : cases) {
    auto t = sim::gps::sentence_fix_time(c.line);
    // A negative value stands for no time, since midnight would be a valid 0.
    if (c.seconds < 0) {
      EXPECT_FALSE(t) << c.line;
    } else {
      ASSERT_TRUE(t) << c.line;
      EXPECT_NEAR(*t, c.seconds, 1e-9) << c.line;
    }
  }
}

}  // namespace
