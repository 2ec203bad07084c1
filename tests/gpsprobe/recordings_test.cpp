// Every recording in the test data, as a replay sends it, through the splitter and the
// decoders: the number of sentences shown and the slots, speed and heading at the end are
// what the program's rules give. The table comes from recording_expectations.py, which
// applies the same rules with no code in common:
//   python3 tests/gpsprobe/recording_expectations.py ../shared/testdata/nmea
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "nmea_log.h"
#include "sentence_decoder.h"
#include "sentence_line.h"
#include "sentence_splitter.h"

namespace {

struct Recording {
  const char* file;
  int sentences;
  LONG prn[kSatelliteSlots];
  LONG snr[kSatelliteSlots];
  float speed;
  float heading;
};

const Recording kRecordings[] = {
    {"com-1289.log", 98, {1, 5, 6, 7, 10, 16, 21, 23, 24, 30, 31, 0},
     {31, 42, 49, 46, 38, 48, 53, 51, 54, 50, 46, 0}, 0.0f, 266.5f},
    {"garmin-geko201.log", 212, {1, 2, 4, 5, 6, 9, 14, 25, 30, 0, 0, 0},
     {41, 40, 36, 48, 46, 46, 47, 36, 50, 0, 0, 0}, 10.8000002f, 0.0f},
    {"gp-320fw-2019-04-07-coldboot.log", 130, {23, 13, 24, 4, 25, 1, 17, 5, 20, 6, 31, 16},
     {40, 40, 0, 40, 13, 90, 90, 270, 40, 0, 41, 40}, 145743.0f, 235948.0f},
    {"haicom-305N.log", 325, {2, 5, 6, 7, 10, 12, 18, 21, 24, 26, 29, 30},
     {25, 44, 39, 38, 35, 43, 30, 38, 40, 38, 38, 44}, 2.1099999f, 96.8600006f},
    {"isync.log", 134, {2, 5, 7, 13, 15, 16, 18, 20, 21, 26, 29, 30},
     {35, 48, 0, 50, 50, 30, 43, 48, 46, 32, 50, 41}, 0.0379999988f, 0.0f},
    {"quectel-eg25-g.log", 861, {13, 14, 17, 19, 5, 7, 12, 15, 20, 24, 30, 1},
     {15, 20, 20, 20, 17, 16, 16, 0, 0, 0, 0, 0}, 1.79999995f, 226.800003f},
    {"st-teseo-liv4f.log", 330, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f, 0.0f},
    {"ublox-8.log", 1008, {69, 70, 71, 73, 79, 80, 81, 87, 88, 23, 26, 27},
     {19, 27, 22, 21, 19, 21, 40, 32, 31, 32, 24, 30}, 0.00600000005f, 0.0f},
    {"unicore-um621.log", 882, {4, 7, 10, 11, 12, 19, 25, 26, 33, 1, 42, 43},
     {29, 25, 29, 19, 44, 30, 36, 26, 20, 41, 18, 25}, 0.666999996f, 0.0f},
};

std::string ReplayOf(const std::string& file) {
  std::ifstream in(std::string(NMEA_TESTDATA) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in) << file;
  std::ostringstream data;
  data << in.rdbuf();
  return sim::gps::replay_bytes(sim::gps::split_nmea_log(data.str()));
}

class RecordingTest : public ::testing::TestWithParam<Recording> {};

TEST_P(RecordingTest, DecodesToWhatTheRulesGive) {
  const Recording& rec = GetParam();
  std::string stream = ReplayOf(rec.file);
  ASSERT_FALSE(stream.empty());
  SentenceSplitter splitter;
  GpsReadings readings{};
  int sentences = 0;
  for (char c : stream) {
    if (!splitter.Feed(static_cast<BYTE>(c))) continue;
    ++sentences;
    WCHAR line[kSentenceLineChars];
    ASSERT_LT(FormatSentenceLine(splitter.Sentence(), splitter.Length(), line), kSentenceLineChars);
    DecodeSentence(splitter.Sentence(), splitter.Length(), &readings);
  }
  EXPECT_EQ(sentences, rec.sentences);
  for (int i = 0; i < kSatelliteSlots; ++i) {
    EXPECT_EQ(readings.prn[i], rec.prn[i]) << "prn of slot " << i;
    EXPECT_EQ(readings.snr[i], rec.snr[i]) << "snr of slot " << i;
  }
  EXPECT_EQ(readings.speed, rec.speed);
  EXPECT_EQ(readings.heading, rec.heading);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingTest, ::testing::ValuesIn(kRecordings),
                         [](const ::testing::TestParamInfo<Recording>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
