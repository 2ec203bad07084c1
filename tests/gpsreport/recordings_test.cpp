// The report of every recording in the test data. Two of them are worked out by hand below;
// the counts of the others agree with what SOURCE.md says of each log.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "figures.h"
#include "recording.h"
#include "verdict.h"

namespace gpsreport {
namespace {

struct Expected {
  const char* file;
  int cycles;
  uint64_t good, bad_checksum, cut, unknown_talker, proprietary, junk_bytes;
  double first_rmc, first_gga;  // NaN: none
  int fix_cycles, fix_reported, max_in_view, max_in_use, tracks;
};

const Expected kRecordings[] = {
    {"com-1289.log", 14, 97, 1, 0, 0, 14, 0, 0.0, 0.0, 14, 14, 11, 10, 11},
    // Demo mode: every RMC says V, every GGA quality 8 (simulated: no fix); "$GPBOD,,T,,M,,*" has no
    // digits.
    {"garmin-geko201.log", 18, 212, 1, 0, 0, 34, 0, NAN, NAN, 0, 18, 9, 9, 9},
    // A cold boot with broken sentences: about 39 bad checksums, runs-together and cuts. A GLL
    // of its own second is a cycle that says no fix (V).
    {"gp-320fw-2019-04-07-coldboot.log", 20, 96, 33, 8, 0, 0, 120, 2.0, 0.0, 2, 20, 12, 4, 5},
    {"haicom-305N.log", 74, 325, 0, 0, 0, 0, 0, 8.992, 8.992, 68, 74, 12, 9, 12},
    // The $PTNTA injected into a GPGSV cuts it; the GSV's rest is a line of junk.
    {"isync.log", 12, 134, 0, 1, 0, 12, 38, 0.0, 0.0, 12, 12, 15, 12, 14},
    // 37 of 60 RMC with status V; 146 $PQGSV (proprietary).
    {"quectel-eg25-g.log", 60, 861, 0, 0, 0, 146, 0, 28.05, 28.05, 23, 60, 21, 10, 13},
    // Every line starts with "$$"; one GPGSV with a bad checksum. GPS, Galileo and BeiDou on two
    // signals each: up to 29 distinct satellites.
    {"st-teseo-liv4f.log", 12, 329, 1, 0, 0, 28, 0, 0.0, 0.0, 12, 12, 29, 16, 24},
    // Binary garbage near the top, the last line cut.
    {"ublox-8.log", 72, 1008, 0, 1, 0, 0, 142, 0.0, 0.0, 72, 72, 25, 14, 18},
    // 200 $GYOACC and 20 $SNRSTAT (invalid talkers); loses and regains the fix.
    {"unicore-um621.log", 20, 882, 0, 0, 220, 1, 0, 0.0, 0.0, 16, 20, 44, 29, 30},
};

Recording Read(const char* file) {
  std::ifstream in(std::string(NMEA_TESTDATA) + "/" + file, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return ReadRecording(data.str());
}

void ExpectSeconds(const std::optional<double>& measured, double expected, const char* what) {
  if (std::isnan(expected)) {
    EXPECT_FALSE(measured) << what;
  } else {
    ASSERT_TRUE(measured) << what;
    EXPECT_NEAR(*measured, expected, 1e-6) << what;
  }
}

class RecordingReportTest : public ::testing::TestWithParam<Expected> {};

TEST_P(RecordingReportTest, Figures) {
  const Expected& e = GetParam();
  Recording r = Read(e.file);
  Figures f = ComputeFigures(r, Levels{});
  EXPECT_EQ(f.cycles, e.cycles);
  EXPECT_EQ(r.scan.good, e.good);
  EXPECT_EQ(r.scan.bad_checksum, e.bad_checksum);
  EXPECT_EQ(r.scan.cut, e.cut);
  EXPECT_EQ(r.unknown_talker, e.unknown_talker);
  EXPECT_EQ(r.proprietary, e.proprietary);
  EXPECT_EQ(r.scan.junk_bytes, e.junk_bytes);
  EXPECT_EQ(r.scan.sentences, r.scan.good + r.scan.bad_checksum + r.scan.cut);
  ExpectSeconds(f.first_rmc_fix_s, e.first_rmc, "first RMC fix");
  ExpectSeconds(f.first_gga_fix_s, e.first_gga, "first GGA fix");
  EXPECT_EQ(f.fix_cycles, e.fix_cycles);
  EXPECT_EQ(f.fix_reported, e.fix_reported);
  EXPECT_EQ(f.max_in_view, e.max_in_view);
  EXPECT_EQ(f.max_in_use, e.max_in_use);
  EXPECT_EQ(f.tracks.size(), static_cast<size_t>(e.tracks));
  EXPECT_EQ(r.time.timed_cycles, e.cycles) << "every cycle of these logs carries a time";
  EXPECT_EQ(f.sensor_records, 0) << "no sensor board in these logs";
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingReportTest, ::testing::ValuesIn(kRecordings), [](const auto& info) {
  std::string name = info.param.file;
  name = name.substr(0, name.find('.'));
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// com-1289.log by hand: 98 data lines below a 10-line header: 14 cycles of GSA, three GSV,
// RMC, GGA and $PFST, RMC first at 14:37:48.77 and last at 14:38:01.77, every one status A
// and every GGA quality 1, so the fix is there from the first cycle on. One GSV ("...,24,51,
// 098,,110,50,...*4B") has a wrong checksum (its sum is 0x45). GSV says 11 in view; GSA lists
// at most 10 satellites. Above 45 degrees are PRN 6 (65), 7 (72), 24 (51) and 31 (60): PRN 7
// is at 46 dB-Hz 3 times and 47 dB-Hz 11 times (median 47), PRN 31 at 46 4 times and 47 9 times
// in the good GSVs (median 47), PRN 6 at 50 and PRN 24 at 54 or 55; the weakest is PRN 7 with 47.
// Every satellite is at 34 dB-Hz or more, so all 11 are strong in a whole cycle. Speed 0.00.
TEST(RecordingByHand, Com1289) {
  Recording r = Read("com-1289.log");
  Figures f = ComputeFigures(r, Levels{});
  EXPECT_EQ(r.scan.comment_lines, 10u);
  EXPECT_EQ(r.scan.sentences, 98u);
  EXPECT_EQ(r.receiver, 83u);  // 14 GSA + 41 GSV + 14 RMC + 14 GGA
  EXPECT_NEAR(f.duration_s, 13.0, 1e-6);
  EXPECT_DOUBLE_EQ(r.time.period_s, 1.0);
  EXPECT_NEAR(r.cycles.front().utc, 14 * 3600 + 37 * 60 + 48.77, 1e-6);
  EXPECT_DOUBLE_EQ(*f.availability_pct, 100.0);
  EXPECT_EQ(f.fix_losses, 0);
  EXPECT_EQ(f.max_strong, 11);
  EXPECT_DOUBLE_EQ(*f.strong_median, 11.0);
  ASSERT_TRUE(f.weakest_high);
  EXPECT_EQ(f.weakest_high->id, "GP07");
  EXPECT_DOUBLE_EQ(*f.weakest_high->high_median_snr, 47.0);
  EXPECT_DOUBLE_EQ(*f.max_speed_knots, 0.0);
  EXPECT_NEAR(*f.sentence_errors_pct, 100.0 / 98, 1e-9);
  // With the default limits only the sentence errors (1 of 98, over 1 %) fail.
  Thresholds t;
  t.skip = {"sensor"};
  for (const Verdict& v : Judge(f, t))
    if (!v.skipped) {
      EXPECT_EQ(v.pass, v.name != "sentence_errors") << v.name;
    }
}

// haicom-305N.log by hand: 325 data lines, every checksum right. The first RMC (09:52:55.810)
// and the five after it say V, with GGA quality 0 and GSA mode 1; the seventh RMC, at
// 09:53:04.802, says A, and so does the GGA of that second: the first fix 8.992 s after the
// start. From then on every RMC says A: 68 of 74 cycles, 100 % from the first fix on. The last
// RMC is at 09:54:15.787, 79.977 s after the first. Every GSV says 12 in view; the GSAs list
// at most 9 satellites and no GGA more than 9. The highest speed is 5.19 knots (09:53:09.801).
TEST(RecordingByHand, Haicom305N) {
  Recording r = Read("haicom-305N.log");
  Figures f = ComputeFigures(r, Levels{});
  EXPECT_EQ(r.receiver, 325u);
  EXPECT_NEAR(f.duration_s, 79.977, 1e-6);
  EXPECT_NEAR(*f.first_rmc_fix_s, 8.992, 1e-6);
  EXPECT_NEAR(*f.availability_pct, 100.0 * 68 / 74, 1e-9);
  EXPECT_DOUBLE_EQ(*f.availability_after_fix_pct, 100.0);
  EXPECT_EQ(f.fix_losses, 0);
  EXPECT_NEAR(*f.max_speed_knots, 5.19, 1e-5);
  Thresholds t;
  t.skip = {"sensor"};
  EXPECT_TRUE(AllPass(Judge(f, t)));
}

}  // namespace
}  // namespace gpsreport
