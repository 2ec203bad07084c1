// Reading a stream into cycles: where a cycle starts, what it holds, and that every value
// the GPS test program also decodes is the value its own decoder gives.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "figures.h"
#include "live_cycle.h"
#include "log_scanner.h"
#include "recording.h"
#include "sentence_decoder.h"
#include "sentence_table.h"
#include "status_lines.h"
#include "verdict.h"

namespace gpsreport {
namespace {

std::string Sentence(const std::string& body) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", ComputedChecksum("$" + body));
  return "$" + body + "*" + hex + "\r\n";
}

TEST(RecordingTest, CyclesStartAtTheFirstFixSentenceOrANewTime) {
  std::string log = Sentence("GPGSV,1,1,02,05,40,083,46,06,50,308,33") +          // before any RMC: cycle 0
                    Sentence("GPRMC,120000.00,V,,,,,,,010125,,,N") +                // leader, joins cycle 0
                    Sentence("GPGGA,120000.00,,,,,0,00,99.9,,M,,M,,") +
                    Sentence("GPRMC,120001.00,A,3733.99,N,12658.68,E,10.5,90.0,010125,,,A") +  // cycle 1
                    Sentence("GPGGA,120001.00,3733.99,N,12658.68,E,1,08,0.9,38.5,M,23.1,M,,") +
                    Sentence("GPGSA,A,3,05,06,07,,,,,,,,,,1.5,0.9,1.2") +
                    Sentence("GPGGA,120002.00,3733.99,N,12658.68,E,1,08,0.9,38.5,M,23.1,M,,") +  // new time: cycle 2
                    Sentence("GPRMC,120002.00,A,3733.99,N,12658.68,E,11.0,91.0,010125,,,A");  // same time: stays
  Recording r = ReadRecording(log);
  ASSERT_EQ(r.cycles.size(), 3u);
  EXPECT_EQ(r.cycles[0].Fix(), 0);
  EXPECT_EQ(r.cycles[0].in_view, 2);
  EXPECT_EQ(r.cycles[1].Fix(), 1);
  EXPECT_EQ(r.cycles[1].in_use, 3);   // GSA before GGA's 8
  EXPECT_EQ(r.cycles[2].in_use, 8);   // no GSA: GGA's count
  EXPECT_FLOAT_EQ(r.cycles[2].speed, 11.0f);
  EXPECT_DOUBLE_EQ(r.cycles[2].t, 2.0);
  Figures f = ComputeFigures(r, Levels{});
  EXPECT_EQ(f.first_rmc_fix_s, 1.0);
  EXPECT_EQ(f.first_gga_fix_s, 1.0);
  EXPECT_EQ(f.fix_cycles, 2);
  EXPECT_EQ(f.fix_reported, 3);
}

TEST(RecordingTest, SensorCyclesUntilTheReceiverSpeaks) {
  // A board that reports before the receiver sends anything: its sentence counts the
  // seconds, then the receiver's first GGA takes over.
  std::string sensor = Sentence("KXMTS,C,0,2048,312,266000,0,100");
  std::string log = sensor + Sentence("KXMTS,A0,0,2048,312,266000,0,100") + sensor + sensor +
                    Sentence("GPGGA,080000.00,,,,,0,00,99.9,,M,,M,,") + sensor +
                    Sentence("GPGGA,080001.00,,,,,1,05,1.0,,M,,M,,") + sensor + Sentence("KXMT,0");
  Recording r = ReadRecording(log);
  ASSERT_EQ(r.cycles.size(), 5u);
  EXPECT_EQ(r.cycles[0].sensor_sentences, 2);  // the cycle sentence and an answer
  EXPECT_DOUBLE_EQ(r.cycles[4].t, 4.0);
  EXPECT_EQ(r.sensor, 6u);
  EXPECT_EQ(r.sensor_other, 1u);  // the request has no record
  Figures f = ComputeFigures(r, Levels{});
  EXPECT_EQ(f.first_gga_fix_s, 4.0);
  EXPECT_DOUBLE_EQ(*f.sensor_coverage_pct, 100.0);
}

TEST(RecordingTest, SatellitesOfEveryMessageAndTheStrongestSignalOfACycle) {
  std::string log = Sentence("GPRMC,120000.00,A,,,,,,,010125,,,A") +
                    Sentence("GPGSV,4,1,13,02,07,310,,08,38,280,47,10,73,012,41,18,16,127,16,1") +
                    Sentence("GPGSV,4,4,13,51,37,160,29,1") +  // a fourth message
                    Sentence("GPGSV,4,1,13,02,07,310,,08,38,280,37,10,73,012,44,18,16,127,16,8") +
                    Sentence("GLGSV,1,1,01,70,76,297,23");
  Recording r = ReadRecording(log);
  ASSERT_EQ(r.cycles.size(), 1u);
  std::vector<std::string> ids;
  for (const Track& t : r.tracks) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"GL70", "GP08", "GP10", "GP18", "GP51"}));
  EXPECT_EQ(r.tracks[1].points.at(0).snr, 47);  // GP08: the stronger of 47 and 37
  EXPECT_EQ(r.tracks[2].points.at(0).snr, 44);  // GP10: the stronger of 41 and 44
  EXPECT_EQ(r.tracks[2].points.at(0).elevation, 73);
  EXPECT_EQ(r.cycles[0].in_view, 14);  // 13 GPS and 1 GLONASS
  Figures f = ComputeFigures(r, Levels{});
  EXPECT_EQ(f.strong[0], 2);  // GP08 and GP10
  ASSERT_TRUE(f.weakest_high);
  EXPECT_EQ(f.weakest_high->id, "GL70");  // 23 dB-Hz at 76 degrees
}

// GSV messages of one talker and signal: `prns` with SNR `snr`, four to a message.
std::string SkyOf(const std::string& talker, const std::vector<int>& prns, int snr, int signal = -1) {
  std::string out;
  size_t messages = (prns.size() + 3) / 4;
  for (size_t m = 0; m < messages; ++m) {
    char head[64];
    std::snprintf(head, sizeof head, "%sGSV,%zu,%zu,%02zu", talker.c_str(), messages, m + 1, prns.size());
    std::string body = head;
    for (size_t k = m * 4; k < std::min(prns.size(), m * 4 + 4); ++k) {
      char group[32];
      std::snprintf(group, sizeof group, ",%02d,%02d,100,%02d", prns[k], 10 + static_cast<int>(k), snr);
      body += group;
    }
    if (signal >= 0) body += "," + std::to_string(signal);
    out += Sentence(body);
  }
  return out;
}

std::string Fix(int second) {
  char utc[16];
  std::snprintf(utc, sizeof utc, "1200%02d.00", second);
  return Sentence(std::string("GPRMC,") + utc + ",A,3733.99,N,12658.68,E,0.0,,010125,,,A") +
         Sentence(std::string("GPGGA,") + utc + ",3733.99,N,12658.68,E,1,08,0.9,38.5,M,23.1,M,,");
}

// 13 GPS satellites on L1 and L5 and 8 GLONASS on two signals: 21 in view, each once, with
// its strongest signal.
TEST(RecordingTest, InViewCountsEachSatelliteOnceOverSignalsAndTalkers) {
  std::vector<int> gps = {1, 3, 5, 7, 8, 10, 13, 14, 17, 19, 21, 24, 30};
  std::vector<int> glonass = {65, 66, 67, 71, 72, 78, 79, 81};
  std::string log;
  for (int second = 0; second < 3; ++second)
    log += Fix(second) + SkyOf("GP", gps, 40, 1) + SkyOf("GP", gps, 30, 8) + SkyOf("GL", glonass, 25, 1) +
           SkyOf("GL", glonass, 35, 3);
  Recording r = ReadRecording(log);
  ASSERT_EQ(r.cycles.size(), 3u);
  for (const Cycle& c : r.cycles) {
    EXPECT_EQ(c.in_view, 21);
    EXPECT_EQ(c.in_view_by_system[kGps], 13);
    EXPECT_EQ(c.in_view_by_system[kGlonass], 8);
  }
  ASSERT_EQ(r.tracks.size(), 21u);
  for (const Track& t : r.tracks) EXPECT_EQ(t.points.at(0).snr, t.talker == "GP" ? 40 : 35) << t.id;
  Figures f = ComputeFigures(r, Levels{});
  EXPECT_EQ(f.max_in_view, 21);
  EXPECT_EQ(f.strong[0], 21);
}

// The same satellites in GPGSA and GNGSA count once; GNGSA's system id keeps a GLONASS
// satellite apart from a GPS one of the same number.
TEST(RecordingTest, InUseCountsEachSatelliteOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> gsa;
    int in_use, gps, glonass;
  };
  const Case cases[] = {
      {"GPGSA and GNGSA with the same 11",
       {"GPGSA,A,3,01,03,05,07,08,10,13,14,17,19,21,,1.5,0.9,1.2",
        "GNGSA,A,3,01,03,05,07,08,10,13,14,17,19,21,,1.5,0.9,1.2"},
       11, 11, 0},
      {"GNGSA by system id",
       {"GNGSA,A,3,01,03,05,07,,,,,,,,,1.5,0.9,1.2,1", "GNGSA,A,3,01,03,,,,,,,,,,,1.5,0.9,1.2,2"}, 6, 4, 2},
      {"GNGSA without a system id, by the numbers' ranges",
       {"GNGSA,A,3,01,03,05,,,,,,,,,,1.5,0.9,1.2", "GNGSA,A,3,65,66,,,,,,,,,,,1.5,0.9,1.2"}, 5, 3, 2},
  };
  for (const Case& c : cases) {
    std::string log = Fix(0);
    for (const std::string& g : c.gsa) log += Sentence(g);
    Recording r = ReadRecording(log);
    ASSERT_EQ(r.cycles.size(), 1u) << c.what;
    EXPECT_EQ(r.cycles[0].in_use, c.in_use) << c.what;
    EXPECT_EQ(r.cycles[0].in_use_by_system[kGps], c.gps) << c.what;
    EXPECT_EQ(r.cycles[0].in_use_by_system[kGlonass], c.glonass) << c.what;
  }
}

// GNS's mode and GLL's status say whether there is a fix; a simulated or estimated one is none.
TEST(RecordingTest, FixFromEverySentenceThatSaysOne) {
  struct Case {
    const char* what;
    std::vector<std::string> cycle;  // {} holds the time
    int fix;
    FixType type;
  };
  const Case cases[] = {
      {"GNS autonomous", {"GNGNS,{},3733.99,N,12658.68,E,AN,08,0.9,38.5,23.1,,"}, 1, FixType::kFix},
      {"GNS no fix", {"GNGNS,{},,,,,NN,00,,,,,"}, 0, FixType::kNone},
      {"GNS estimated", {"GNGNS,{},3733.99,N,12658.68,E,EE,08,0.9,38.5,23.1,,"}, 0, FixType::kNone},
      {"GLL valid", {"GNGLL,3733.99,N,12658.68,E,{},A,A"}, 1, FixType::kFix},
      {"GLL void", {"GNGLL,,,,,{},V,N"}, 0, FixType::kNone},
      {"GLL simulated", {"GNGLL,3733.99,N,12658.68,E,{},A,S"}, 0, FixType::kNone},
      {"GGA estimated", {"GPGGA,{},3733.99,N,12658.68,E,6,08,0.9,38.5,M,23.1,M,,"}, 0, FixType::kNone},
      {"GGA simulated", {"GPGGA,{},3733.99,N,12658.68,E,8,08,0.9,38.5,M,23.1,M,,"}, 0, FixType::kNone},
      {"GGA differential", {"GPGGA,{},3733.99,N,12658.68,E,2,08,0.9,38.5,M,23.1,M,,"}, 1, FixType::kDgps},
      {"GGA RTK", {"GPGGA,{},3733.99,N,12658.68,E,4,08,0.9,38.5,M,23.1,M,,"}, 1, FixType::kRtk},
      {"RMC estimated", {"GPRMC,{},A,3733.99,N,12658.68,E,0.0,,010125,,,E"}, 0, FixType::kNone},
      {"RMC simulated", {"GPRMC,{},A,3733.99,N,12658.68,E,0.0,,010125,,,S"}, 0, FixType::kNone},
      {"RMC and a 3D GSA",
       {"GPRMC,{},A,3733.99,N,12658.68,E,0.0,,010125,,,A", "GPGSA,A,3,01,03,05,07,,,,,,,,,1.5,0.9,1.2"}, 1,
       FixType::k3D},
      {"RMC and a 2D GSA",
       {"GPRMC,{},A,3733.99,N,12658.68,E,0.0,,010125,,,A", "GPGSA,A,2,01,03,05,,,,,,,,,,1.5,0.9,1.2"}, 1,
       FixType::k2D},
  };
  for (const Case& c : cases) {
    std::string log;
    for (int second = 0; second < 3; ++second)
      for (std::string s : c.cycle) {
        char utc[16];
        std::snprintf(utc, sizeof utc, "1200%02d.00", second);
        if (s.find("{}") != std::string::npos) s.replace(s.find("{}"), 2, utc);
        log += Sentence(s);
      }
    Recording r = ReadRecording(log);
    ASSERT_EQ(r.cycles.size(), 3u) << c.what;
    for (const Cycle& cycle : r.cycles) {
      EXPECT_EQ(cycle.Fix(), c.fix) << c.what;
      EXPECT_EQ(cycle.Type(), c.type) << c.what;
    }
  }
}

// A receiver that sends only GNS and GLL passes the three fix checks.
TEST(RecordingTest, GnsAndGllAloneHaveTheirFixChecks) {
  std::string log;
  for (int second = 0; second < 10; ++second) {
    char utc[16];
    std::snprintf(utc, sizeof utc, "1200%02d.00", second);
    log += Sentence(std::string("GNGNS,") + utc + ",3733.99,N,12658.68,E,AA,08,0.9,38.5,23.1,,") +
           Sentence(std::string("GNGLL,3733.99,N,12658.68,E,") + utc + ",A,A");
  }
  Recording r = ReadRecording(log);
  Figures f = ComputeFigures(r, Levels{});
  EXPECT_EQ(f.fix_cycles, 10);
  Thresholds t;
  t.skip = {"sensor", "strong_satellites", "high_satellite_snr"};
  for (const Verdict& v : Judge(f, t))
    if (!v.skipped) {
      EXPECT_TRUE(v.pass) << v.name << " " << v.measured;
    }
  EXPECT_EQ(f.first_rmc_fix_sentence, "GLL");
  EXPECT_EQ(f.first_gga_fix_sentence, "GNS");
}

// One epoch's sentences up to 0.7 s apart make one cycle and no clock jump; a GSV sequence
// spread over three seconds is counted whole.
TEST(RecordingTest, CyclesFollowTheEpochAndTheWholeGsvSequence) {
  std::string log;
  std::vector<int> sky = {1, 3, 5, 7, 8, 10, 13, 14, 17, 19, 21, 24};
  std::string gsv = SkyOf("GP", sky, 40);
  std::vector<std::string> messages;
  for (size_t at = 0; at < gsv.size();) {
    size_t end = gsv.find('\n', at) + 1;
    messages.push_back(gsv.substr(at, end - at));
    at = end;
  }
  ASSERT_EQ(messages.size(), 3u);
  for (int second = 0; second < 9; ++second) {
    char gll[16], gga[16], rmc[16];
    std::snprintf(gll, sizeof gll, "1200%02d.30", second);
    std::snprintf(gga, sizeof gga, "1200%02d.00", second);
    std::snprintf(rmc, sizeof rmc, "1200%02d.70", second);
    log += Sentence(std::string("GPGLL,3733.99,N,12658.68,E,") + gll + ",A,A") +
           Sentence(std::string("GPGGA,") + gga + ",3733.99,N,12658.68,E,1,08,0.9,38.5,M,23.1,M,,") +
           Sentence(std::string("GPRMC,") + rmc + ",A,3733.99,N,12658.68,E,0.0,,010125,,,A") +
           messages[second % 3];  // one message a second
  }
  Recording r = ReadRecording(log);
  ASSERT_EQ(r.cycles.size(), 9u);
  EXPECT_EQ(r.time.clock_jumps, 0);
  EXPECT_DOUBLE_EQ(r.time.period_s, 1.0);
  for (size_t i = 0; i < r.cycles.size(); ++i) {
    EXPECT_DOUBLE_EQ(r.cycles[i].t, static_cast<double>(i));
    EXPECT_EQ(r.cycles[i].in_view, i % 3 == 2 ? 12 : -1) << "cycle " << i;
  }
  Figures f = ComputeFigures(r, Levels{});
  EXPECT_EQ(f.max_in_view, 12);
  EXPECT_DOUBLE_EQ(*f.strong_median, 12.0);
}

// Every sentence of every recording and of a simulated board's log: what the report keeps of
// speed and heading, satellites and the sensor record is what the GPS test program decodes.
TEST(RecordingTest, AgreesWithTheProgramsDecoder) {
  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(NMEA_TESTDATA))
    if (entry.path().extension() == ".log") {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream data;
      data << in.rdbuf();
      logs.push_back(data.str());
    }
  sim::gps::BoardOptions options;
  sim::gps::LiveCycle live(options, 1700000000);
  std::string board;
  for (int k = 0; k < 120; ++k) board += live.next();
  logs.push_back(board);
  int compared = 0;
  for (const std::string& log : logs) {
    Recording r = ReadRecording(log);
    // The last RMC and sensor record of each cycle, and every satellite the program decodes.
    std::vector<float> speeds;
    std::vector<double> voltages;
    ScanCounts counts;
    ScanLog(log, &counts, [&](std::string_view s) {
      Parsed p = ParseSentence(s);
      const char* text = s.data();
      LONG length = static_cast<LONG>(s.size());
      if (p.kind == Kind::kRmc) {
        float speed = -1, heading = -1;
        DecodeMinimumSentence(text, length, &speed, &heading);
        if (speed >= 0) speeds.push_back(speed);
      }
      if (p.kind == Kind::kSensor && p.fields >= 7) {
        GpsReadings readings{};
        ASSERT_EQ(DecodeSentence(text, length, &readings), kSentenceSensor);
        voltages.push_back(SensorVoltage(readings.sensor));
      }
    });
    std::vector<float> report_speeds;
    std::vector<double> report_voltages;
    for (const Cycle& c : r.cycles) {
      if (!std::isnan(c.speed)) report_speeds.push_back(c.speed);
      if (c.sensor_sentences) report_voltages.push_back(c.voltage);
    }
    if (&log == &logs.back()) {
      // The board sends one RMC and one sensor sentence a cycle: the series are the same.
      EXPECT_EQ(report_speeds, speeds);
      EXPECT_EQ(report_voltages, voltages);
      EXPECT_EQ(report_speeds.size(), 120u);
    }
    for (float s : report_speeds)
      EXPECT_NE(std::find(speeds.begin(), speeds.end(), s), speeds.end()) << s;
    for (double v : report_voltages)
      EXPECT_NE(std::find(voltages.begin(), voltages.end(), v), voltages.end()) << v;
    compared += static_cast<int>(report_speeds.size() + report_voltages.size());
  }
  EXPECT_GT(compared, 400);
}

// Fed in pieces of any size, a log reads as it does whole.
TEST(RecordingTest, PiecesReadAsTheWhole) {
  std::ifstream in(std::string(NMEA_TESTDATA) + "/unicore-um621.log", std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  std::string log = data.str() + "$GPGGA,1";  // and a last line without its end
  Recording whole = ReadRecording(log);
  for (size_t piece : {1, 7, 64, 4096}) {
    RecordingReader reader;
    for (size_t at = 0; at < log.size(); at += piece) reader.Feed(std::string_view(log).substr(at, piece));
    Recording r = reader.Finish();
    EXPECT_EQ(r.scan.bytes, whole.scan.bytes) << piece;
    EXPECT_EQ(r.scan.lines, whole.scan.lines) << piece;
    EXPECT_EQ(r.scan.good, whole.scan.good) << piece;
    EXPECT_EQ(r.scan.cut, whole.scan.cut) << piece;
    ASSERT_EQ(r.cycles.size(), whole.cycles.size()) << piece;
    for (size_t i = 0; i < r.cycles.size(); ++i) {
      EXPECT_EQ(r.cycles[i].in_view, whole.cycles[i].in_view) << piece << " cycle " << i;
      EXPECT_EQ(r.cycles[i].t, whole.cycles[i].t) << piece << " cycle " << i;
    }
    ASSERT_EQ(r.tracks.size(), whole.tracks.size()) << piece;
    ASSERT_EQ(r.addresses.size(), whole.addresses.size()) << piece;
    for (size_t i = 0; i < r.addresses.size(); ++i) EXPECT_EQ(r.addresses[i].address, whole.addresses[i].address);
  }
}

// What the receiver says of itself: TXT texts and version sentences, each once.
TEST(RecordingTest, ReceiverIdentity) {
  std::string log = Sentence("GPTXT,01,01,02,u-blox AG - www.u-blox.com") + Sentence("GPTXT,01,01,02,HW UBX-M8030") +
                    Sentence("GPTXT,01,01,02,u-blox AG - www.u-blox.com") + Sentence("GPTXT,DEFAULT CONFIGURATION") +
                    Sentence("PMTK705,AXN_5.1.6_3333_19012116,0006,Quectel-L76,1.0") + Fix(0);
  Recording r = ReadRecording(log);
  EXPECT_EQ(r.identity, (std::vector<std::string>{"u-blox AG - www.u-blox.com", "HW UBX-M8030", "DEFAULT CONFIGURATION",
                                                  "PMTK705,AXN_5.1.6_3333_19012116,0006,Quectel-L76,1.0"}));
}

TEST(RecordingTest, VoltageAsTheProgramComputesIt) {
  Recording r = ReadRecording(Sentence("KXMTS,C,0,0,0,819000,7,1000") + Sentence("KXMTS,C,0,0,0,5,0,0"));
  ASSERT_EQ(r.cycles.size(), 2u);
  EXPECT_DOUBLE_EQ(r.cycles[0].voltage, 1.0);  // (819000 * 5) / 1000 = 4095 steps
  EXPECT_EQ(r.cycles[0].sensor.odometer, 7);
  EXPECT_DOUBLE_EQ(r.cycles[1].voltage, 0.0);  // no samples
}

}  // namespace
}  // namespace gpsreport
