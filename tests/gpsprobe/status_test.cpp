// The status request, the status view's lines, the satellite labels and the signal bars.
#include <gtest/gtest.h>

#include <string>

#include "signal_bars.h"
#include "status_lines.h"
#include "status_request.h"

namespace {

// Checks the request and display helpers through the buffers they fill. Text turns a
// NUL-terminated result into a string that can be compared, so a formatter has to terminate its
// output. The request is read by its fixed length instead.
std::u16string Text(const WCHAR* s) { return std::u16string(s); }

TEST(StatusRequestTest, DigitZero) {
  char request[kStatusRequestLength + 1];
  BuildStatusRequest(0, request);
  // 'K' ^ 'X' ^ 'M' ^ 'T' ^ ',' ^ '0' = 0x16
  EXPECT_EQ(std::string(request, kStatusRequestLength), "$KXMT,0*16\r\n");
}

TEST(StatusRequestTest, EveryDigitCarriesItsChecksum) {
  for (int n = 0; n <= 9; ++n) {
    char request[kStatusRequestLength + 1];
    BuildStatusRequest(n, request);
    std::string text(request, kStatusRequestLength);
    // Eight characters lead up to the checksum: "$KXMT,", the digit and "*". The sum covers the
    // six between "$" and "*". For 9 it is 0x26 ^ 0x39 = 0x1F; 8 and 9 are the digits whose sum
    // has a letter, so they show that hex is upper case.
    ASSERT_EQ(text.substr(0, 8), std::string("$KXMT,") + char('0' + n) + "*");
    unsigned sum = 0;
    for (char c : text.substr(1, 6)) sum ^= static_cast<unsigned char>(c);
    char hex[3];
    snprintf(hex, sizeof hex, "%02X", sum);
    EXPECT_EQ(text.substr(8), std::string(hex) + "\r\n") << n;
  }
}

TEST(StatusLinesTest, Voltage) {
  struct Case {
    LONG counts, samples;
    double volts;
  };
  // Expected volts are counts * 5 / samples, cut to an integer, then divided by 4095: 819000 * 5 /
  // 1000 = 4095 gives 1.0.
  const Case cases[] = {
      {819000, 1000, 1.0},
      {266201, 100, 13310 / 4095.0},   // (266201 * 5) / 100 = 13310
      {819, 1, 1.0},
      {0, 100, 0.0},
      {1234, 0, 0.0},                  // no samples yet: a defined value, no division
      {-819000, 1000, -1.0},
      {2147483647, 1, 10737418235 / 4095.0},  // the product does not overflow
  };
  for (const Case& c : cases) {
    SensorRecord s{0, 0, 0, c.counts, 0, c.samples};
    EXPECT_DOUBLE_EQ(SensorVoltage(s), c.volts) << c.counts << "/" << c.samples;
  }
}

TEST(StatusLinesTest, TheFourLines) {
  GpsReadings r{};
  // Counts stand fourth, the odometer fifth and samples last.
  r.sensor = {1, 2, 3, 819000, 4321, 1000};
  r.speed = 22.4f;
  r.heading = 84.44f;
  WCHAR lines[kStatusLines][kStatusLineChars];
  FormatStatusLines(r, lines);
  EXPECT_EQ(Text(lines[0]), u"Counts : 819000\tSamples : 1000");
  EXPECT_EQ(Text(lines[1]), u"Voltage : 1.00V");
  EXPECT_EQ(Text(lines[2]), u"Spd : 22.4    Heading : 84.4");
  EXPECT_EQ(Text(lines[3]), u"Odo : 4321");

  r.sensor.samples = 0;
  r.speed = 0;
  r.heading = 0;
  FormatStatusLines(r, lines);
  EXPECT_EQ(Text(lines[1]), u"Voltage : 0.00V");
  EXPECT_EQ(Text(lines[2]), u"Spd : 0.0    Heading : 0.0");
}

TEST(StatusLinesTest, HugeValuesStayInsideTheLines) {
  GpsReadings r{};
  r.sensor = {0, 0, 0, -2147483647 - 1, -2147483647 - 1, -1};
  // Written out in full, such a float has 39 digits before the point, and speed and heading share
  // a line.
  r.speed = 3.4e38f;
  r.heading = -3.4e38f;
  WCHAR lines[kStatusLines][kStatusLineChars];
  FormatStatusLines(r, lines);
  // A size below kStatusLineChars also shows that the terminator lies inside the line's own row;
  // without it Text would read on into the next row.
  for (int i = 0; i < kStatusLines; ++i) EXPECT_LT(Text(lines[i]).size(), size_t(kStatusLineChars)) << i;
  EXPECT_EQ(Text(lines[0]), u"Counts : -2147483648\tSamples : -1");
}

TEST(SignalBarsTest, WidthsBySnr) {
  struct Case {
    LONG snr, width;
  };
  const Case cases[] = {{0, 0},    {29, 0},   {30, 5},   {31, 10},  {32, 20},   {33, 30},
                        {34, 40},  {40, 100}, {45, 150}, {46, 160}, {49, 160},
                        // outside the table: no bar below 0, the widest above 49
                        {-1, 0},   {-1000, 0}, {50, 160}, {99, 160}, {2147483647, 160}};
  for (const Case& c : cases) EXPECT_EQ(SignalBarWidth(c.snr), c.width) << c.snr;
  // From 33 to 45 the table rises by 10 per step, so 33 gives 30 and 45 gives 150.
  for (int snr = 33; snr <= 45; ++snr) EXPECT_EQ(SignalBarWidths[snr], 30 + 10 * (snr - 33)) << snr;
}

TEST(SignalBarsTest, Labels) {
  struct Case {
    LONG prn, snr;
    const char16_t* label;
  };
  // The second number is padded to two digits, the first is not, and three digits are kept whole.
  const Case cases[] = {{5, 46, u"(5):46"}, {12, 7, u"(12):07"}, {0, 0, u"(0):00"}, {193, 100, u"(193):100"}};
  for (const Case& c : cases) {
    WCHAR label[kSatelliteLabelChars];
    FormatSatelliteLabel(c.prn, c.snr, label);
    EXPECT_EQ(Text(label), c.label);
  }
}

}  // namespace
