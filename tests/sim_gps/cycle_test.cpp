// The sentences of the live cycle: their checksums, their order and what they carry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "cycle_builder.h"
#include "live_cycle.h"
#include "nmea_sentence.h"
#include "sky_model.h"
#include "vehicle_model.h"

namespace {

using sim::gps::Satellite;

// Splits at each CR LF and drops it. `start` ends at the size only if nothing follows the last CR
// LF: for "A\r\nB" it stops at 3 of 4 and the check fails.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  EXPECT_EQ(start, bytes.size()) << "every sentence ends with CR LF";
  return lines;
}

// Splits the part before '*' at the commas; field 0 keeps its '$'. The line must contain a '*',
// because the character before it is looked at.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream s(line.substr(0, line.find('*')));
  for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
  // getline yields no field after a final comma, so "$GPGSV,1,*00" would lose its empty last
  // field. It is put back here so that field numbers and counts hold.
  if (!line.empty() && line[line.find('*') - 1] == ',') fields.push_back("");
  return fields;
}

TEST(NmeaSentenceTest, ChecksumIsTheXorBetweenDollarAndStar) {
  // Traced in hex: 4B (K) ^ 58 (X) = 13, ^ 4D (M) = 5E, ^ 54 (T) = 0A, ^ 2C (comma) = 26, ^ 30 (0)
  // = 16.
  EXPECT_EQ(sim::gps::nmea_sentence("KXMT,0"), "$KXMT,0*16\r\n");
  EXPECT_EQ(sim::gps::nmea_sentence("GPGLL,4916.45,N,12311.12,W,225444,A"), "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n");
  EXPECT_EQ(sim::gps::nmea_checksum(""), 0);
}

TEST(CycleTest, OneSecondInOrderWithRightChecksums) {
  sim::gps::VehicleModel vehicle(37.5665, 126.9780);
  sim::gps::SkyModel sky(1);
  sim::gps::SensorModel sensor(2);
  for (int t = 0; t < 120; ++t) {
    // The second argument is the time step: 0 for the first call, which has nothing before it,
    // then 1.
    const auto& v = vehicle.advance(t, t ? 1 : 0);
    std::vector<Satellite> in_view = sky.in_view(t);
    std::string bytes = sim::gps::cycle_bytes(sim::gps::utc_at(1700000000 + t), v, in_view, sensor.report(t, v.distance_m, 0));
    std::vector<std::string> lines = Lines(bytes);
    std::vector<std::string> ids;
    // regex_match must cover the whole line, so this also rejects a second '*', lower-case hex and
    // anything after the checksum.
    const std::regex shape(R"(\$([A-Z]{5}),[^*]*\*([0-9A-F]{2}))");
    for (const std::string& line : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
      unsigned sum = std::stoul(m[2], nullptr, 16);
      // For "$KXMT,0*16" the '*' is at 7, so substr(1, 6) gives "KXMT,0", without '$' or '*'.
      EXPECT_EQ(sim::gps::nmea_checksum(line.substr(1, line.find('*') - 1)), sum) << line;
      ids.push_back(m[1]);
    }
    // A GPGSV message holds up to four satellites, so the 10 to 12 in view always need three of
    // them.
    const std::vector<std::string> order = {"GPGGA", "GPRMC", "GPGSA", "GPGSV", "GPGSV", "GPGSV", "KXMTS"};
    ASSERT_EQ(ids, order) << "second " << t;
    // Ten bits a byte make 9600 / 10 = 960 bytes a second.
    ASSERT_LE(bytes.size(), 960u) << "a second's cycle must fit a second of 9600 baud";

    // The satellites-in-view messages carry every satellite once, with the count in view.
    std::set<std::string> prns;
    for (int m = 3; m < 6; ++m) {
      std::vector<std::string> f = Fields(lines[m]);
      EXPECT_EQ(f[1], "3");
      EXPECT_EQ(f[2], std::to_string(m - 2));
      EXPECT_EQ(std::stoi(f[3]), static_cast<int>(in_view.size()));
      // From field 4 on, each satellite takes four fields with its PRN first. The set drops
      // repeats, so its size matches in_view only if none is repeated or left out.
      for (size_t k = 4; k + 3 < f.size() + 1; k += 4) prns.insert(f[k]);
    }
    EXPECT_EQ(prns.size(), in_view.size());
    EXPECT_GE(in_view.size(), 10u);
    EXPECT_LE(in_view.size(), 12u);
  }
}

TEST(CycleTest, RecommendedMinimumCarriesSpeedAndCourse) {
  // Latitude, longitude, speed, course and distance, in that order. Speed and course have two
  // decimals to show that the sentence rounds them to one.
  sim::gps::VehicleState v{37.5, 127.25, 12.34, 271.26, 0};
  std::string rmc = sim::gps::rmc_sentence({2026, 12, 20, 21, 5, 9}, v);
  std::vector<std::string> f = Fields(rmc);
  ASSERT_GE(f.size(), 10u);
  EXPECT_EQ(f[0], "$GPRMC");
  EXPECT_EQ(f[1], "210509.00");
  EXPECT_EQ(f[2], "A");
  // Degrees are followed by minutes: 37.5 is 37 degrees and 0.5 * 60 = 30 minutes, and 127.25 is
  // 127 degrees and 15 minutes.
  EXPECT_EQ(f[3], "3730.0000");
  EXPECT_EQ(f[4], "N");
  EXPECT_EQ(f[5], "12715.0000");
  EXPECT_EQ(f[6], "E");
  EXPECT_EQ(f[7], "12.3");
  EXPECT_EQ(f[8], "271.3");
  // The date is day, month, year: 20 December 2026.
  EXPECT_EQ(f[9], "201226");
}

TEST(CycleTest, SensorSentenceFieldsAreWhereTheProgramReadsThem) {
  sim::gps::SensorReport r{-3, 2045, 312, 266201, 5, 100};
  EXPECT_EQ(sim::gps::sensor_sentence("A0", r), sim::gps::nmea_sentence("KXMTS,A0,-3,2045,312,266201,5,100"));
}

TEST(CycleTest, SearchingReceiverHasNoFixAndTracksNothing) {
  sim::gps::VehicleState v{37.5, 127.25, 12.34, 271.26, 0};
  sim::gps::SkyModel sky(1);
  std::vector<Satellite> in_view = sky.in_view(0);
  sim::gps::SensorReport r{-3, 2045, 312, 266201, 5, 100};
  // The final `false` says there is no fix. The vehicle state still holds a position, which must
  // not reach the sentences.
  std::vector<std::string> lines = Lines(sim::gps::cycle_bytes({2026, 12, 20, 21, 5, 9}, v, in_view, r, false));
  ASSERT_GE(lines.size(), 7u);
  for (const std::string& line : lines) {
    unsigned sum = std::stoul(line.substr(line.find('*') + 1), nullptr, 16);
    EXPECT_EQ(sim::gps::nmea_checksum(line.substr(1, line.find('*') - 1)), sum) << line;
  }
  std::vector<std::string> gga = Fields(lines[0]), rmc = Fields(lines[1]), gsa = Fields(lines[2]);
  EXPECT_EQ(gga[0], "$GPGGA");
  EXPECT_EQ(gga[1], "210509.00");  // the receiver's clock runs
  EXPECT_EQ(gga[2], "");
  // Fix quality 0, status V in GPRMC and mode 1 in GPGSA each say that there is no fix.
  EXPECT_EQ(gga[6], "0");
  EXPECT_EQ(rmc[0], "$GPRMC");
  EXPECT_EQ(rmc[2], "V");
  EXPECT_EQ(rmc[7], "");
  EXPECT_EQ(rmc[9], "201226");
  EXPECT_EQ(gsa[2], "1");
  // Starts after GPGGA, GPRMC and GPGSA, and stops before the last line, which is the sensor
  // sentence.
  for (size_t m = 3; m + 1 < lines.size(); ++m) {
    std::vector<std::string> f = Fields(lines[m]);
    EXPECT_EQ(std::stoi(f[3]), static_cast<int>(in_view.size())) << "the satellites are in view";
    // The SNR is the last of a satellite's four fields, so the first is field 7. An empty one at
    // the end of the line is seen only because Fields puts it back.
    for (size_t k = 7; k < f.size(); k += 4) EXPECT_EQ(f[k], "") << "but none is tracked: " << lines[m];
  }
  // Lines has removed the CR LF, so it is added again for the comparison. The cycle's own sensor
  // sentence has the id C, where an answer to a request has A0.
  EXPECT_EQ(lines.back() + "\r\n", sim::gps::sensor_sentence("C", r));
}

TEST(CycleTest, WeakSatellitesKeepTheirPlaceWithALowSnr) {
  std::vector<Satellite> sky = {{7, 80, 10, 45}, {9, 70, 20, 44}, {12, 30, 30, 0}};
  // PRN 7 drops from 45 to 18, and 9 is not listed and keeps 44. PRN 12 is listed but has 0, which
  // must not be raised to 18.
  sim::gps::weaken(&sky, {7, 12}, 18);
  EXPECT_EQ(sky[0].snr, 18);
  EXPECT_EQ(sky[1].snr, 44);
  EXPECT_EQ(sky[2].snr, 0) << "a satellite not tracked stays so";
}

TEST(LiveCycleTest, FixAfterAndWeakSatellitesOverTheSeconds) {
  sim::gps::BoardOptions options;
  options.fix_after_s = 3;
  options.weak_prns = {7};
  sim::gps::LiveCycle live(options, 1700000000);
  for (int k = 0; k < 6; ++k) {
    std::vector<std::string> lines = Lines(live.next());
    // With fix_after_s at 3, seconds 0, 1 and 2 have no fix and second 3 is the first with one.
    EXPECT_EQ(Fields(lines[1])[2], k < 3 ? "V" : "A") << "second " << k;
    // 1700000000 is 22:13:20 UTC, so six seconds end at 22:13:25 and no minute carry is needed.
    EXPECT_EQ(Fields(lines[0])[1], sim::gps::format("%02d%02d%02d.00", 22, 13, 20 + k)) << "second " << k;
    for (const std::string& line : lines) {
      size_t at = line.find(",07,");
      // The text cut at ",07," starts with a comma, so field 0 is empty, field 1 is the PRN and
      // field 4 its SNR. Seconds before the fix are left out because their SNR fields are empty.
      if (line.rfind("$GPGSV", 0) == 0 && at != std::string::npos && k >= 3)
        EXPECT_EQ(Fields(line.substr(at))[4], "20") << line;
    }
  }
}

TEST(LiveCycleTest, LogFileHoldsTheSecondsOfTheCycle) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char dir[] = "/tmp/livelogXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string path = std::string(dir) + "/board.log";
  sim::gps::BoardOptions options;
  std::string error;
  ASSERT_TRUE(sim::gps::write_live_log(path, 5, options, 1700000000, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  // A second cycle with the same options and start time must give the same bytes, so the cycle may
  // depend on nothing else.
  sim::gps::LiveCycle live(options, 1700000000);
  std::string expected;
  for (int k = 0; k < 5; ++k) expected += live.next();
  EXPECT_EQ(data.str(), expected);
  std::remove(path.c_str());
  rmdir(dir);
  // The directory has just been removed, so the file cannot be created there.
  EXPECT_FALSE(sim::gps::write_live_log(std::string(dir) + "/no/such/board.log", 5, options, 0, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST(VehicleModelTest, DrivesOffCruisesTurnsAndStops) {
  sim::gps::VehicleModel vehicle(37.5665, 126.9780);
  double course_at_20 = 0, course_at_35 = 0, lat0 = vehicle.state().latitude_deg, lon0 = vehicle.state().longitude_deg;
  for (int t = 0; t <= 60; ++t) {
    // The state is a running one, so the seconds must be stepped through in order, one at a time.
    const auto& v = vehicle.advance(t, t ? 1 : 0);
    if (t == 20) course_at_20 = v.course_deg;
    if (t == 35) course_at_35 = v.course_deg;
  }
  EXPECT_EQ(sim::gps::VehicleModel::speed_at(0), 0);
  EXPECT_NEAR(sim::gps::VehicleModel::speed_at(5), 13.5, 1e-9);
  EXPECT_NEAR(sim::gps::VehicleModel::speed_at(30), 27, 1e-9);
  EXPECT_EQ(sim::gps::VehicleModel::speed_at(57), 0);
  // The turn of 90 degrees lies wholly between seconds 20 and 35.
  EXPECT_NEAR(course_at_35 - course_at_20, 90, 1e-9);
  EXPECT_GT(vehicle.state().distance_m, 500);
  EXPECT_NE(vehicle.state().latitude_deg, lat0);
  EXPECT_NE(vehicle.state().longitude_deg, lon0);
}

TEST(SkyModelTest, TenToTwelveSatellitesInViewAllDay) {
  sim::gps::SkyModel sky(7);
  // Steps of 7 seconds sample the day 12343 times, the last at 86394.
  for (int t = 0; t < 24 * 3600; t += 7) {
    std::vector<Satellite> in_view = sky.in_view(t);
    ASSERT_GE(in_view.size(), 10u) << t;
    ASSERT_LE(in_view.size(), 12u) << t;
    std::set<int> prns;
    for (const Satellite& s : in_view) {
      prns.insert(s.prn);
      ASSERT_GE(s.elevation_deg, 5);
      ASSERT_LE(s.elevation_deg, 90);
      ASSERT_GE(s.azimuth_deg, 0);
      ASSERT_LT(s.azimuth_deg, 360);
      ASSERT_GE(s.snr, 0);
    }
    ASSERT_EQ(prns.size(), in_view.size()) << t;
  }
}

}  // namespace
