/*
 * Turns a recording file into the bytes a replay sends, runs such bytes through the splitter and
 * decoders, and compares the outcome with a table row. Tests chain these steps, and nothing is
 * kept between calls.
 */
#include "recording_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "nmea_log.h"
#include "sentence_decoder.h"
#include "sentence_line.h"
#include "sentence_splitter.h"

namespace gpsprobe_test {

std::string ReplayOf(const std::string& file) {
  std::ifstream in(std::string(NMEA_TESTDATA) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in) << file;
  std::ostringstream data;
  data << in.rdbuf();
  return sim::gps::replay_bytes(sim::gps::split_nmea_log(data.str()));
}

Decoded DecodeStream(const std::string& stream) {
  SentenceSplitter splitter;
  Decoded d;
  for (char c : stream) {
    // Feed returns true only for the byte that completes a sentence. The readings carry over from
    // one sentence to the next, so the final state is what remains.
    if (!splitter.Feed(static_cast<BYTE>(c))) continue;
    ++d.sentences;
    WCHAR line[kSentenceLineChars];
    EXPECT_LT(FormatSentenceLine(splitter.Sentence(), splitter.Length(), line), kSentenceLineChars);
    DecodeSentence(splitter.Sentence(), splitter.Length(), &d.readings);
  }
  return d;
}

void ExpectDecodedAs(const Decoded& d, const Recording& rec) {
  EXPECT_EQ(d.sentences, rec.sentences);
  for (int i = 0; i < kSatelliteSlots; ++i) {
    EXPECT_EQ(d.readings.prn[i], rec.prn[i]) << "prn of slot " << i;
    EXPECT_EQ(d.readings.snr[i], rec.snr[i]) << "snr of slot " << i;
  }
  EXPECT_EQ(d.readings.speed, rec.speed);
  EXPECT_EQ(d.readings.heading, rec.heading);
}

std::string RecordingName(const Recording& recording) {
  std::string name = recording.file;
  name = name.substr(0, name.find('.'));
  // Test names allow only letters, digits and underscores: "com-1289.log" becomes "com_1289".
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace gpsprobe_test
