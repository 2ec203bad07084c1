// The sentence table: what the report reads from RMC, GGA, GSA, GSV and the time sentences,
// and who sent a sentence; and the RMC status of every recording against its description.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "log_scanner.h"
#include "sentence_table.h"

namespace gpsreport {
namespace {

// ParseSentence turns one sentence into a Parsed record, whose kind tells which of its fields
// carry meaning. The first two tests call it directly on literal sentences, and the third checks
// the helpers ParseUtc and ParseInt on single fields. The last test runs whole recordings through
// ScanLog, which hands each sentence to a callback that parses it and tallies the RMC statuses.
TEST(SentenceTableTest, ReadsTheFieldsTheReportNeeds) {
  Parsed rmc = ParseSentence("$GPRMC,095304.802,A,2712.6404,S,15303.1201,E,0.00,133.96,080407,,,A*6E");
  EXPECT_EQ(rmc.kind, Kind::kRmc);
  EXPECT_EQ(rmc.source, Source::kReceiver);
  EXPECT_EQ(rmc.talker, "GP");
  EXPECT_EQ(rmc.status, 'A');
  // Times are seconds of the day: 32400 + 3180 + 4.802 = 35584.802.
  EXPECT_DOUBLE_EQ(rmc.utc, 9 * 3600 + 53 * 60 + 4.802);

  Parsed gga = ParseSentence("$GNGGA,000653.00,4404.12994,N,12118.84613,W,1,29,0.69,1109.2,M,,M,,*71");
  EXPECT_EQ(gga.kind, Kind::kGga);
  EXPECT_EQ(gga.quality, 1);
  EXPECT_EQ(gga.used, 29);

  // An empty field must stay distinct from a zero: the time becomes NaN and the satellite count
  // kNone, while the quality 0 written in the sentence is read as 0.
  Parsed empty_gga = ParseSentence("$GPGGA,,,,,,0,,,,,,,,*66");
  EXPECT_TRUE(std::isnan(empty_gga.utc));
  EXPECT_EQ(empty_gga.quality, 0);
  EXPECT_EQ(empty_gga.used, kNone);

  // GSA has twelve satellite slots, here nine filled and three empty. Only the filled ones count,
  // so the last is at index 8, and the 4 after the three DOP values is the system id.
  Parsed gsa = ParseSentence("$GNGSA,A,3,21,34,19,12,44,11,35,36,22,,,,1.05,0.69,0.79,4*0D");
  EXPECT_EQ(gsa.kind, Kind::kGsa);
  EXPECT_EQ(gsa.mode, 3);
  EXPECT_EQ(gsa.system, 4);
  ASSERT_EQ(gsa.gsa_count, 9);
  EXPECT_EQ(gsa.gsa_prn[0], 21);
  EXPECT_EQ(gsa.gsa_prn[8], 22);

  // Thirteen satellites at four to a message leave one for the fourth. The trailing 1 is the
  // signal id and must not be taken for a second satellite, so elevation[1] stays kNone.
  Parsed gsv = ParseSentence("$GPGSV,4,4,13,51,37,160,,1*51");
  EXPECT_EQ(gsv.kind, Kind::kGsv);
  EXPECT_EQ(gsv.messages, 4);
  EXPECT_EQ(gsv.message, 4);
  EXPECT_EQ(gsv.in_view, 13);
  EXPECT_EQ(gsv.elevation[0], 37);
  EXPECT_EQ(gsv.elevation[1], kNone);

  // GLL carries its time after the position, and it is reported as kTime rather than as a kind of
  // its own.
  Parsed gll = ParseSentence("$GNGLL,4404.13387,N,12118.85628,W,000941.00,A,A*69");
  EXPECT_EQ(gll.kind, Kind::kTime);
  EXPECT_DOUBLE_EQ(gll.utc, 9 * 60 + 41);
}

TEST(SentenceTableTest, SourcesByAddress) {
  struct Case {
    const char* sentence;
    Source source;
    Kind kind;
  };
  // The ending of an address does not settle the kind alone: PQGSV and XXRMC end like GSV and RMC
  // but stay kOther because of who sent them. A known talker with a sentence such as VTG is still
  // kReceiver.
  const Case cases[] = {
      {"$KXMTS,C,-3,2045,312,265764,5,100*1B", Source::kSensor, Kind::kSensor},
      {"$KXMT,0*16", Source::kSensor, Kind::kSensor},
      {"$PGRME,15.0,M,22.5,M,27.0,M*1A", Source::kProprietary, Kind::kOther},
      {"$PQGSV,2,1,08,02,20,116,,03,,,,05,34,137,,07,06,045,,0,4*52", Source::kProprietary, Kind::kOther},
      {"$GYOACC,1*00", Source::kUnknownTalker, Kind::kOther},
      {"$SNRSTAT,1*00", Source::kUnknownTalker, Kind::kOther},
      {"$XXRMC,1*00", Source::kUnknownTalker, Kind::kOther},
      {"$GPVTG,,T,,M,0.048,N,0.089,K,D*2B", Source::kReceiver, Kind::kOther},
      {"$BDGSV,4,1,14,12,81,342,22*00", Source::kReceiver, Kind::kGsv},
  };
  for (const Case& c : cases) {
    Parsed p = ParseSentence(c.sentence);
    EXPECT_EQ(p.source, c.source) << c.sentence;
    EXPECT_EQ(p.kind, c.kind) << c.sentence;
  }
}

TEST(SentenceTableTest, TimesAndNumbers) {
  EXPECT_DOUBLE_EQ(ParseUtc("235959"), 86399);
  EXPECT_DOUBLE_EQ(ParseUtc("000000.5"), 0.5);
  // Bad times give NaN, since 0 is a valid time, midnight. "2400" is too short for hhmmss,
  // "246000" has an hour and a minute out of range, and a comma does not start a fraction.
  EXPECT_TRUE(std::isnan(ParseUtc("")));
  EXPECT_TRUE(std::isnan(ParseUtc("2400")));
  EXPECT_TRUE(std::isnan(ParseUtc("246000")));
  EXPECT_TRUE(std::isnan(ParseUtc("12345x")));
  EXPECT_TRUE(std::isnan(ParseUtc("123456,7")));
  // A leading zero does not make the number octal, where 08 would be invalid. The whole field must
  // be digits, so "12a" gives kNone, not 12.
  EXPECT_EQ(ParseInt("08"), 8);
  EXPECT_EQ(ParseInt(""), kNone);
  EXPECT_EQ(ParseInt("0x10"), kNone);
  EXPECT_EQ(ParseInt("12a"), kNone);
}

// RMC statuses of each recording, as its description in SOURCE.md gives them.
struct StatusCount {
  const char* file;
  // In each row valid and void_ add up to rmc, for example 68 + 6 = 74.
  int rmc, valid, void_;
};
const StatusCount kStatuses[] = {
    {"com-1289.log", 14, 14, 0},           // 14 GPRMC
    {"garmin-geko201.log", 18, 0, 18},     // every RMC is status V
    {"haicom-305N.log", 74, 68, 6},        // 74 GPRMC, 6 with status V
    {"isync.log", 12, 12, 0},              // 12 GPRMC
    {"quectel-eg25-g.log", 60, 23, 37},    // 60 GPRMC, 37 with status V
    {"st-teseo-liv4f.log", 12, 12, 0},     // 12 GNRMC (every line starts "$$")
    {"ublox-8.log", 72, 72, 0},            // 73 GNRMC, the last one cut
    {"unicore-um621.log", 20, 16, 4},      // 20 GNRMC; loses and regains fix
};

TEST(SentenceTableTest, RmcStatusOfEachRecording) {
  for (const StatusCount& s : kStatuses) {
    // A file that fails to open leaves the data empty, and the test then fails because no row
    // expects zero RMC.
    std::ifstream in(std::string(NMEA_TESTDATA) + "/" + s.file, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    ScanCounts counts;
    int rmc = 0, valid = 0, void_ = 0;
    // A cut sentence is not among those tallied, which is why ublox-8.log counts 72 RMC and not
    // 73.
    ScanLog(data.str(), &counts, [&](std::string_view sentence) {
      Parsed p = ParseSentence(sentence);
      if (p.kind != Kind::kRmc) return;
      ++rmc;
      // A status other than A or V would raise rmc alone.
      valid += p.status == 'A';
      void_ += p.status == 'V';
    });
    EXPECT_EQ(rmc, s.rmc) << s.file;
    EXPECT_EQ(valid, s.valid) << s.file;
    EXPECT_EQ(void_, s.void_) << s.file;
  }
}

}  // namespace
}  // namespace gpsreport
