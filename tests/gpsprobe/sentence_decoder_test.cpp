// Classifying sentences and decoding satellites, speed and heading, and the sensor record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sentence_decoder.h"

namespace {

// Passes the length without the terminating zero, as the decoder works on a counted range.
SentenceKind Decode(const std::string& s, GpsReadings& r) {
  return DecodeSentence(s.data(), static_cast<LONG>(s.size()), &r);
}

// Fills every reading with -1, so that a test can tell a field left alone from one written, even
// one written with 0. Tests that expect "unchanged" compare with this mark.
GpsReadings Marked() {
  GpsReadings r{};
  r.sensor = {-1, -1, -1, -1, -1, -1};
  for (int i = 0; i < kSatelliteSlots; ++i) r.prn[i] = r.snr[i] = -1;
  r.speed = r.heading = -1;
  return r;
}

TEST(SentenceDecoderTest, KindsByPosition) {
  struct Case {
    const char* sentence;
    SentenceKind kind;
  };
  // The kind follows from letters at fixed positions, not from the whole name. "$K" is enough for
  // a sensor record, and "$GPRTE" passes as a minimum sentence because its "R" stands where that
  // of "$GPRMC" does. An extra "$" in front shifts all of them by one.
  const Case cases[] = {
      {"$KXMTS,C,1,2,3,4,5,6*00", kSentenceSensor},
      {"$K*00", kSentenceSensor},
      {"$GPGSV,3,1,11*00", kSentenceSatellites},
      {"$GLGSV,1,1,02*00", kSentenceSatellites},
      {"$PQGSV,1,1*00", kSentenceSatellites},  // any talker
      {"$GPRMC,1*00", kSentenceMinimum},
      {"$GNRMC,1*00", kSentenceMinimum},  // any two-letter talker
      {"$$GNRMC,1*00", kSentenceOther},   // one "$" too many moves the "R"
      {"$GPRTE,1*00", kSentenceMinimum},  // a route sentence looks like one
      {"$$GPGSV,3,1*00", kSentenceOther}, // position 1 is "$"
      {"$GPGGA,1*00", kSentenceOther},
      {"$GP*00", kSentenceOther},
      {"$*00", kSentenceOther},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifySentence(c.sentence, static_cast<LONG>(strlen(c.sentence))), c.kind) << c.sentence;
}

TEST(SentenceDecoderTest, ClassifyingLooksOnlyInsideTheSentence) {
  // The bytes after the given length must not count.
  const char buffer[] = "$GPGSV";
  // Four bytes end at "$GPG", so the "SV" behind them must not be seen. Likewise, a length of 1
  // hides the "K" below.
  EXPECT_EQ(ClassifySentence(buffer, 4), kSentenceOther);
  EXPECT_EQ(ClassifySentence(buffer, 6), kSentenceSatellites);
  EXPECT_EQ(ClassifySentence("$K", 1), kSentenceOther);
}

TEST(SentenceDecoderTest, SatellitesInViewFillTheSlotsOfTheirMessage) {
  GpsReadings r = Marked();
  // Message 2 with snr 46, 33, an empty field and 31.
  EXPECT_EQ(Decode("$GPGSV,3,2,11,05,40,083,46,06,17,308,33,07,07,344,,08,66,093,31*7A", r),
            kSentenceSatellites);
  // Message n fills four slots from (n - 1) * 4, so message 2 starts at slot 4. The -1 in snr is
  // the mark left in place, because the third satellite's field is empty.
  const LONG prn[] = {5, 6, 7, 8}, snr[] = {46, 33, -1, 31};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(r.prn[4 + j], prn[j]) << j;
    EXPECT_EQ(r.snr[4 + j], snr[j]) << j;
  }
  // The slots of messages 1 and 3 keep their marks: one message does not clear the others.
  for (int i : {0, 1, 2, 3, 8, 9, 10, 11}) EXPECT_EQ(r.prn[i], -1) << i;
  EXPECT_EQ(r.speed, -1);
}

TEST(SentenceDecoderTest, SatelliteMessages) {
  struct Case {
    const char* what;
    const char* sentence;
    int first;               // first slot written, -1 for none
    LONG prn[4], snr[4];     // -1: unchanged
  };
  // After the three header fields come groups of four. What is left over decides the end: a single
  // field is the signal id and is ignored, while two or three are a group cut short, whose
  // satellite number is taken. So "40,1" ends with a signal id, but "38,18,21" adds satellite 18
  // without an snr. Only messages 1 to 3 have slots; other or unreadable numbers write nothing.
  const Case cases[] = {
      {"message 1", "$GPGSV,3,1,12,01,40,083,20,02,17,308,21,03,07,344,22,04,66,093,23*7A", 0,
       {1, 2, 3, 4}, {20, 21, 22, 23}},
      {"message 3 with two satellites", "$GPGSV,3,3,10,17,20,257,28,31,20,057,29*7F", 8, {17, 31, -1, -1},
       {28, 29, -1, -1}},
      {"snr in the last field runs into the checksum", "$GPGSV,3,3,09,17,20,257,38*7F", 8, {17, -1, -1, -1},
       {38, -1, -1, -1}},
      {"last snr empty", "$GPGSV,3,3,09,17,20,257,*7F", 8, {17, -1, -1, -1}, {-1, -1, -1, -1}},
      {"message 4 changes nothing", "$GPGSV,4,4,15,50,40,083,20*7A", -1, {}, {}},
      {"message 0 changes nothing", "$GPGSV,4,0,15,50,40,083,20*7A", -1, {}, {}},
      {"an unreadable message number", "$GPGSV,3,,12,01,40,083,20*7A", -1, {}, {}},
      {"no fields at all", "$GPGSV*7A", -1, {}, {}},
      {"leading blanks are skipped", "$GPGSV,3, 2,12, 9,40,083, 44*7A", 4, {9, -1, -1, -1}, {44, -1, -1, -1}},
      {"a prn that is not a number stays", "$GPGSV,3,1,12,xx,40,083,20*7A", 0, {-1, -1, -1, -1},
       {20, -1, -1, -1}},
      // Receivers of NMEA 4.1 end the sentence with a signal id: it is no satellite.
      {"one satellite and a signal id", "$GPGSV,3,3,09,32,45,123,40,1*6A", 8, {32, -1, -1, -1},
       {40, -1, -1, -1}},
      {"two satellites and a signal id", "$GAGSV,1,1,02,05,40,083,42,09,17,308,33,7*6A", 0, {5, 9, -1, -1},
       {42, 33, -1, -1}},
      {"four satellites and a signal id", "$GLGSV,3,2,12,65,40,083,20,66,17,308,21,67,07,344,22,68,66,093,23,1*7A",
       4, {65, 66, 67, 68}, {20, 21, 22, 23}},
      {"a signal id alone", "$GPGSV,1,1,00,1*6A", 0, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
      // A group cut short keeps what it carries: the satellite number, its snr unchanged.
      {"a group without its snr field", "$GPGSV,3,3,09,17,20,257*7F", 8, {17, -1, -1, -1}, {-1, -1, -1, -1}},
      {"the last group without its snr field", "$GPGSV,3,3,10,17,20,257,28,31,20,057*7F", 8, {17, 31, -1, -1},
       {28, -1, -1, -1}},
      {"the last group with its number and elevation", "$GPGSV,3,3,09,17,20,257,38,18,21*7F", 8, {17, 18, -1, -1},
       {38, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    // Marked anew for each case, so that slots filled by the case before cannot pass for unchanged
    // ones.
    GpsReadings r = Marked();
    Decode(c.sentence, r);
    for (int i = 0; i < kSatelliteSlots; ++i) {
      // With first = 8, slot 9 is entry 1 of the expected four. With first = -1 the difference
      // would still land in 0 to 3 for the lowest slots, so first is tested on its own and the
      // zero-filled arrays of those cases are not read.
      int j = i - c.first;
      bool in_message = c.first >= 0 && j >= 0 && j < 4;
      EXPECT_EQ(r.prn[i], in_message ? c.prn[j] : -1) << c.what << " prn slot " << i;
      EXPECT_EQ(r.snr[i], in_message ? c.snr[j] : -1) << c.what << " snr slot " << i;
    }
  }
}

// The groups of one message whatever its number (the report reads a fourth message too),
// as the slots of messages 1 to 3 get them.
TEST(SentenceDecoderTest, SatelliteGroupsOfAnyMessage) {
  const char* sentences[] = {
      "$GPGSV,4,4,15,50,40,083,20,51,10,100,,52,05,200,33*7A",
      "$GPGSV,3,2,11,05,40,083,46,06,17,308,33,07,07,344,,08,66,093,31*7A",
  };
  for (const char* s : sentences) {
    LONG prn[4] = {-1, -1, -1, -1}, snr[4] = {-1, -1, -1, -1};
    // This call gets arrays of just four elements and puts the groups at 0 to 3, whereas
    // DecodeSatellitesInView below needs the full slot arrays and picks the place from the message
    // number.
    DecodeSatelliteGroups(s, static_cast<LONG>(strlen(s)), prn, snr);
    GpsReadings r = Marked();
    DecodeSatellitesInView(s, static_cast<LONG>(strlen(s)), r.prn, r.snr);
    // Index 9 is the message number when the count before it has one digit, as in "$GPGSV,3,2".
    if (s[9] == '2') {
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(prn[j], r.prn[4 + j]) << j;
        EXPECT_EQ(snr[j], r.snr[4 + j]) << j;
      }
    } else {
      // The empty snr of satellite 51 and the absent fourth group both leave their marks.
      const LONG want_prn[] = {50, 51, 52, -1}, want_snr[] = {20, -1, 33, -1};
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(prn[j], want_prn[j]) << j;
        EXPECT_EQ(snr[j], want_snr[j]) << j;
      }
      for (int i = 0; i < kSatelliteSlots; ++i) EXPECT_EQ(r.prn[i], -1) << "message 4 fills no slot";
    }
  }
}

TEST(SentenceDecoderTest, SpeedAndHeading) {
  struct Case {
    const char* sentence;
    float speed, heading;  // -1: unchanged
  };
  // Speed is the seventh field after the name and heading the eighth, for "$GPRTE" too. A number
  // is read as far as it makes sense: "7*6A" gives 7, "1e" gives 1, and "0x10" gives 0 because
  // reading stops at the "x". A field with no number at its start, such as "nan" or ".", leaves
  // the old value, so 0 and unchanged are different results here.
  const Case cases[] = {
      {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", 22.4f, 84.4f},
      {"$GPRMC,123519,V,,,,,,,230394,,,N*6A", -1, -1},
      {"$GPRMC,1,A,2,N,3,E,5.5,,230394*6A", 5.5f, -1},
      {"$GPRMC,1,A,2,N,3,E,,12.25*6A", -1, 12.25f},  // the last field runs into "*"
      {"$GPRMC,1,A,2,N,3,E,7*6A", 7.0f, -1},
      {"$GPRMC,1,A*6A", -1, -1},
      {"$GPRTE,2,1,c,0,PBRCPK,PBRTO,PTELGR,PPLAND*14", -1, -1},
      {"$GPRTE,2,1,c,0,W1,W2,3.5,270*14", 3.5f, 270.0f},
      {"$GPRMC,1,A,2,N,3,E, 1.5e1,-3*6A", 15.0f, -3.0f},
      // Decimal numbers only, as the device's library reads them.
      {"$GPRMC,1,A,2,N,3,E,0x10,0X1p4*6A", 0.0f, 0.0f},
      {"$GPRMC,1,A,2,N,3,E,nan,inf*6A", -1, -1},
      {"$GPRMC,1,A,2,N,3,E,-INF,NaN(1)*6A", -1, -1},
      {"$GPRMC,1,A,2,N,3,E,infinity,-nan*6A", -1, -1},
      {"$GPRMC,1,A,2,N,3,E,.5,5.*6A", 0.5f, 5.0f},
      {"$GPRMC,1,A,2,N,3,E,1e,2.5E+1x*6A", 1.0f, 25.0f},
      {"$GPRMC,1,A,2,N,3,E,.,+*6A", -1, -1},
      {"$GPRMC,1,A,2,N,3,E,-.e5,+7.25*6A", -1, 7.25f},
  };
  for (const Case& c : cases) {
    GpsReadings r = Marked();
    EXPECT_EQ(Decode(c.sentence, r), kSentenceMinimum) << c.sentence;
    EXPECT_FLOAT_EQ(r.speed, c.speed) << c.sentence;
    EXPECT_FLOAT_EQ(r.heading, c.heading) << c.sentence;
    EXPECT_EQ(r.prn[0], -1);
  }
}

TEST(SentenceDecoderTest, SensorRecord) {
  struct Case {
    const char* sentence;
    SensorRecord expect;
  };
  // Unlike the satellite and motion fields, a missing or unreadable sensor field becomes 0 instead
  // of keeping its old value. The first field, "C", is skipped, and fields after the sixth value
  // are ignored. 2147483647 is still read but 2147483648 gives 0. The lowest value is written as
  // -2147483647 - 1, since 2147483648 does not fit an int.
  const Case cases[] = {
      {"$KXMTS,C,-3,2045,312,265764,5,100*1B", {-3, 2045, 312, 265764, 5, 100}},
      {"$KXMTS,C,1,2,3,819000,,1000*00", {1, 2, 3, 819000, 0, 1000}},  // empty odometer
      {"$KXMTS,C,1,2*00", {1, 2, 0, 0, 0, 0}},                          // fields missing
      {"$KXMT,0*16", {0, 0, 0, 0, 0, 0}},
      {"$KXMTS,C,a,b,c,d,e,f*00", {0, 0, 0, 0, 0, 0}},
      {"$KXMTS,C,1,2,3,4,5,6,7,8*00", {1, 2, 3, 4, 5, 6}},
      // Beyond 32 bits a number is unreadable; at the edges it is read.
      {"$KXMTS,C,1,2,3,99999999999999999999,5,100*00", {1, 2, 3, 0, 5, 100}},
      {"$KXMTS,C,1,2,3,2147483648,-2147483649,100*00", {1, 2, 3, 0, 0, 100}},
      {"$KXMTS,C,1,2,3,2147483647,-2147483648,100*00", {1, 2, 3, 2147483647, -2147483647 - 1, 100}},
  };
  for (const Case& c : cases) {
    GpsReadings r = Marked();
    EXPECT_EQ(Decode(c.sentence, r), kSentenceSensor) << c.sentence;
    EXPECT_EQ(r.sensor.value2, c.expect.value2) << c.sentence;
    EXPECT_EQ(r.sensor.value3, c.expect.value3) << c.sentence;
    EXPECT_EQ(r.sensor.value4, c.expect.value4) << c.sentence;
    EXPECT_EQ(r.sensor.counts, c.expect.counts) << c.sentence;
    EXPECT_EQ(r.sensor.odometer, c.expect.odometer) << c.sentence;
    EXPECT_EQ(r.sensor.samples, c.expect.samples) << c.sentence;
    EXPECT_EQ(r.prn[0], -1);
  }
}

TEST(SentenceDecoderTest, FieldsEndWithTheSentence) {
  // The buffer holds more after the sentence: decoding must stop at the given length.
  const std::string buffer = "$GPGSV,3,1,12,01,40,083,2" "9,02,17,308,21*7A";
  GpsReadings r = Marked();
  DecodeSentence(buffer.data(), 25, &r);
  EXPECT_EQ(r.prn[0], 1);
  EXPECT_EQ(r.snr[0], 2);
  EXPECT_EQ(r.prn[1], -1);
}

TEST(SentenceDecoderTest, DisconnectClearsSlotsAndMotionButNotTheSensor) {
  GpsReadings r = Marked();
  // Starting from -1 everywhere shows that each slot and both motion values are really set to 0,
  // while the sensor's mark has to survive.
  ClearSatellitesAndMotion(&r);
  for (int i = 0; i < kSatelliteSlots; ++i) {
    EXPECT_EQ(r.prn[i], 0);
    EXPECT_EQ(r.snr[i], 0);
  }
  EXPECT_EQ(r.speed, 0.0f);
  EXPECT_EQ(r.heading, 0.0f);
  EXPECT_EQ(r.sensor.counts, -1);
}

}  // namespace
