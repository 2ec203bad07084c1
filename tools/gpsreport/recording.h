// A log read into receiver cycles: per cycle the fix, the satellites in view and in use,
// speed and heading, the sensor board's record; per satellite its signal over the cycles;
// and the counts of every sentence that was bad, unknown or not used.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gps_readings.h"
#include "log_scanner.h"
#include "timeline.h"

namespace gpsreport {

constexpr float kNoValue = NAN;

struct Cycle {
  double utc = NAN;           // the first UTC time a sentence of the cycle carried
  double t = 0;               // seconds since the first cycle
  char rmc_status = 0;        // of the cycle's last RMC: 'A', 'V', or 0 without one
  int gga_quality = -1;       // of the cycle's last GGA, -1 without one
  int gsa_mode = -1;          // the best GSA mode of the cycle
  int in_view = -1;           // GSV, summed over the talkers; -1 without GSV
  int in_use = -1;            // distinct satellites the GSAs list, else GGA's count
  float speed = kNoValue;     // knots, as the GPS test program decodes RMC
  float heading = kNoValue;   // degrees
  int sensor_sentences = 0;
  SensorRecord sensor{};      // the cycle's last sensor record
  double voltage = NAN;       // as the GPS test program computes it

  // 1 fix, 0 none, -1 not said: RMC's status, or without an RMC GGA's quality.
  int Fix() const;
};

struct SnrPoint {
  uint32_t cycle;
  int16_t snr;        // dB-Hz; the strongest signal of the cycle
  int16_t elevation;  // degrees, -1 when not given
};

struct Track {
  std::string id;      // talker and PRN: "GP07"
  std::string talker;
  int prn = 0;
  std::vector<SnrPoint> points;  // cycles in which the satellite was tracked
};

struct AddressCount {
  std::string address;
  uint64_t count;
};

struct Recording {
  ScanCounts scan;
  uint64_t receiver = 0;        // good sentences of a known talker
  uint64_t sensor = 0;          // sensor records
  uint64_t sensor_other = 0;    // sensor sentences too short for a record (requests)
  uint64_t proprietary = 0;
  uint64_t unknown_talker = 0;
  std::vector<AddressCount> addresses;  // good sentences by address, most frequent first
  std::vector<Cycle> cycles;
  std::vector<Track> tracks;    // by talker, then PRN
  TimeBase time;

  double Duration() const { return cycles.empty() ? 0 : cycles.back().t - cycles.front().t; }
};

// Reads a whole log.
Recording ReadRecording(std::string_view data);

}  // namespace gpsreport
