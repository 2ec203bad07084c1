/*
 * Formats one set of readings as four fixed-size text lines, working out the voltage on the way.
 */
#include "status_lines.h"

namespace {

constexpr LONGLONG kFullScaleVolts = 5;
constexpr double kPerAdcStep = 1.0 / 4095;

}  // namespace

double SensorVoltage(const SensorRecord& sensor) {
  if (sensor.samples == 0) return 0.0;
  // 64-bit, so that no count the board sends can overflow the product.
  LONGLONG average = (static_cast<LONGLONG>(sensor.counts) * kFullScaleVolts) / sensor.samples;
  // With 8190 counts in 10 samples the average is 40950 / 10 = 4095, which gives 1 volt.
  return static_cast<double>(average) * kPerAdcStep;
}

void FormatStatusLines(const GpsReadings& r, WCHAR lines[kStatusLines][kStatusLineChars]) {
  _snwprintf(lines[0], kStatusLineChars, u"Counts : %d\tSamples : %d", r.sensor.counts, r.sensor.samples);
  _snwprintf(lines[1], kStatusLineChars, u"Voltage : %02.2fV", SensorVoltage(r.sensor));
  _snwprintf(lines[2], kStatusLineChars, u"Spd : %3.1f    Heading : %3.1f", static_cast<double>(r.speed),
             static_cast<double>(r.heading));
  _snwprintf(lines[3], kStatusLineChars, u"Odo : %d", r.sensor.odometer);
  // _snwprintf writes no terminator when the text fills the buffer, so the last character is set
  // to zero here.
  for (int i = 0; i < kStatusLines; ++i) lines[i][kStatusLineChars - 1] = 0;
}
