// The verdict: each check's measured value against its limit, PASS or FAIL.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "figures.h"

namespace gpsreport {

struct Thresholds {
  Levels levels;
  double fix_within_s = 60;
  double min_availability_pct = 95;
  int min_strong = 4;
  double min_volts = 3.0;
  double max_volts = 3.6;
  double min_sensor_coverage_pct = 90;
  double max_errors_pct = 1;
  std::set<std::string> skip;  // check names, or the groups "gps", "sensor", "log"
};

struct Verdict {
  std::string name;      // "first_fix_rmc"
  std::string group;     // "gps", "sensor", "log"
  std::string title;     // "first fix (RMC status A)"
  std::optional<double> value;
  std::string measured;  // "12.0 s", "none"
  std::string limit;     // "<= 60 s"
  bool pass = false;
  bool skipped = false;
};

// The names of every check and group, for --skip.
const std::vector<std::string>& CheckNames();

std::vector<Verdict> Judge(const Figures& figures, const Thresholds& thresholds);
// True when no check that ran failed.
bool AllPass(const std::vector<Verdict>& verdicts);

}  // namespace gpsreport
