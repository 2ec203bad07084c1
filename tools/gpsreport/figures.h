// The figures of a recording: how fast and how steadily the receiver had a fix, how many
// satellites at what signal strength, speed and heading, and the sensor board's values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recording.h"

namespace gpsreport {

// The levels the figures are measured against (the verdict's limits use them too).
struct Levels {
  int strong_snr = 30;        // dB-Hz: a satellite at least this strong counts as strong
  int high_elevation = 45;    // degrees: a satellite this high should be strong
};

struct TrackFigures {
  std::string id;
  int cycles = 0;             // cycles tracked
  int max_snr = 0;
  double median_snr = 0;
  std::optional<double> high_median_snr;  // median over the cycles at the high elevation or above
};

// Where the cycles had a fix: first, last, and how far from the median position they were.
struct PositionFigures {
  double first_lat, first_lon, last_lat, last_lon;
  double spread_m;  // the largest distance of a fix from the median position
  int fixes;
};

// Of one satellite system: the most satellites in view and in use in a cycle.
struct SystemFigures {
  std::string name;
  int max_in_view = 0;
  int max_in_use = 0;
};

struct Figures {
  int cycles = 0;
  double duration_s = 0;
  // RMC status A, or GLL's when the recording has no RMC; a simulated or estimated fix is none.
  std::optional<double> first_rmc_fix_s;
  std::string first_rmc_fix_sentence = "RMC";
  // GGA quality above 0, or GNS's mode when the recording has no GGA.
  std::optional<double> first_gga_fix_s;
  std::string first_gga_fix_sentence = "GGA";
  int fix_reported = 0;                   // cycles that say whether there is a fix
  int fix_cycles = 0;
  std::optional<double> availability_pct;             // fix cycles of those that say
  std::optional<double> availability_after_fix_pct;    // the same from the first fix on
  int fix_losses = 0;                                  // fix to no fix
  std::vector<std::pair<std::string, int>> fix_types;  // cycles of each fix type that came
  std::optional<double> hdop_median, pdop_median;      // over the fix cycles
  std::optional<PositionFigures> position;
  std::vector<SystemFigures> systems;                  // the systems seen, GPS first
  int max_in_view = -1;
  int max_in_use = -1;
  SpillStore<int> strong;                 // per cycle: satellites at strong_snr or more, -1 without GSV
  std::optional<double> strong_median;    // over the cycles with GSV from the first fix on
  int max_strong = -1;
  std::vector<TrackFigures> tracks;
  std::optional<TrackFigures> weakest_high;  // the high satellite with the lowest median
  std::optional<double> max_speed_knots;
  // Sensor board.
  int sensor_records = 0;
  std::optional<double> sensor_coverage_pct;  // cycles with a sensor record
  std::optional<double> voltage_min, voltage_max;
  std::optional<long> counts_min, counts_max, samples_min, samples_max, odometer_first, odometer_last;
  // Sentences.
  uint64_t sentence_errors = 0;           // bad checksum and cut
  std::optional<double> sentence_errors_pct;
};

Figures ComputeFigures(const Recording& recording, const Levels& levels);

}  // namespace gpsreport
