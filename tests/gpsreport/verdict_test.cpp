// The checks against their limits, and which checks --skip leaves out.
#include <gtest/gtest.h>

#include "verdict.h"

namespace gpsreport {
namespace {

// The baseline that passes all eight checks under default Thresholds. Each case spoils a copy of
// it, so a failing check can be traced to that one change; a new check needs a passing value here
// too.
Figures Good() {
  Figures f;
  f.first_rmc_fix_s = 12;
  f.first_gga_fix_s = 12;
  f.availability_after_fix_pct = 100;
  f.strong_median = 8;
  TrackFigures high;
  high.id = "GP07";
  high.high_median_snr = 41;
  f.weakest_high = high;
  f.voltage_min = 3.2;
  f.voltage_max = 3.3;
  f.sensor_coverage_pct = 100;
  f.sentence_errors_pct = 0;
  return f;
}

// Returns a reference into the caller's vector, which must outlive it. An unknown name throws, so
// a misspelt check fails the test instead of comparing against nothing.
const Verdict& Find(const std::vector<Verdict>& verdicts, const std::string& name) {
  for (const Verdict& v : verdicts)
    if (v.name == name) return v;
  throw std::runtime_error("no check " + name);
}

struct VerdictCase {
  const char* name;
  // Gets both the figures and the limits, because a check can be made to fail from either side.
  std::function<void(Figures*, Thresholds*)> change;
  const char* failing;  // the one check that fails, or "" for none
  // Compared only when failing is not empty.
  const char* measured;
};

// A fix at 60 s passes, so the default limit is inclusive. With the limit at 10 s both fixes, at
// 12 s, would fail; the GGA check is skipped to leave a single failing one.
const VerdictCase kCases[] = {
    {"AllGood", [](Figures*, Thresholds*) {}, "", ""},
    {"LateRmcFix", [](Figures* f, Thresholds*) { f->first_rmc_fix_s = 90; }, "first_fix_rmc", "90.0 s"},
    {"FixJustInTime", [](Figures* f, Thresholds*) { f->first_rmc_fix_s = 60; }, "", ""},
    {"NoGgaFix", [](Figures* f, Thresholds*) { f->first_gga_fix_s.reset(); }, "first_fix_gga", "none"},
    {"StricterFixLimit", [](Figures*, Thresholds* t) { t->fix_within_s = 10; t->skip = {"first_fix_gga"}; },
     "first_fix_rmc", "12.0 s"},
    {"FixLost", [](Figures* f, Thresholds*) { f->availability_after_fix_pct = 80; }, "fix_availability", "80.0 %"},
    {"FewStrong", [](Figures* f, Thresholds*) { f->strong_median = 3; }, "strong_satellites", "3.0"},
    {"WeakHighSatellite", [](Figures* f, Thresholds*) { f->weakest_high->high_median_snr = 20; },
     "high_satellite_snr", "GP07 20.0 dB-Hz"},
    {"NoHighSatellite", [](Figures* f, Thresholds*) { f->weakest_high.reset(); }, "high_satellite_snr", "none tracked"},
    {"LowVoltage", [](Figures* f, Thresholds*) { f->voltage_min = 2.9; }, "sensor_voltage", "2.90 .. 3.30 V"},
    {"HighVoltage", [](Figures* f, Thresholds*) { f->voltage_max = 3.7; }, "sensor_voltage", "3.20 .. 3.70 V"},
    {"OtherVoltageRange", [](Figures*, Thresholds* t) { t->min_volts = 4.5; t->max_volts = 5.5; }, "sensor_voltage",
     "3.20 .. 3.30 V"},
    {"NoSensor",
     [](Figures* f, Thresholds* t) {
       f->voltage_min.reset();
       f->voltage_max.reset();
       t->skip = {"sensor_coverage"};
     },
     "sensor_voltage", "none"},
    {"SensorSkipped",
     [](Figures* f, Thresholds* t) {
       f->voltage_min.reset();
       f->sensor_coverage_pct.reset();
       // Here the skip names a group, not a check, and takes out the checks on both figures that
       // were reset above.
       t->skip = {"sensor"};
     },
     "", ""},
    {"SensorGaps", [](Figures* f, Thresholds*) { f->sensor_coverage_pct = 50; }, "sensor_coverage", "50.0 %"},
    {"ManyErrors", [](Figures* f, Thresholds*) { f->sentence_errors_pct = 5; f->sentence_errors = 9; },
     "sentence_errors", "5.0 % (9)"},
};

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTest, OnlyTheChangedCheckFails) {
  const VerdictCase& c = GetParam();
  Figures f = Good();
  Thresholds t;
  c.change(&f, &t);
  std::vector<Verdict> verdicts = Judge(f, t);
  // Skipped checks stay in the list with their flag set, so the count is eight whatever t.skip
  // holds.
  ASSERT_EQ(verdicts.size(), 8u);
  for (const Verdict& v : verdicts) {
    if (v.skipped) {
      EXPECT_TRUE(t.skip.count(v.name) || t.skip.count(v.group)) << v.name;
      continue;
    }
    // With an empty failing no name matches, and every check that was not skipped has to pass.
    EXPECT_EQ(v.pass, v.name != c.failing) << v.name << ": " << v.measured;
  }
  // Skipped checks must not count against the whole: in SensorSkipped the sensor figures are gone
  // and AllPass is still true.
  EXPECT_EQ(AllPass(verdicts), std::string(c.failing).empty());
  if (*c.failing) {
    EXPECT_EQ(Find(verdicts, c.failing).measured, c.measured);
  }
}

INSTANTIATE_TEST_SUITE_P(Checks, VerdictTest, ::testing::ValuesIn(kCases), [](const auto& info) { return info.param.name; });

// Both changed limits still let Good() through, 12 s against 45 s and 41 dB-Hz against 35, so what
// is tested is the limit's text. The voltage range is left at its default.
TEST(VerdictTest, LimitsAreShownWithTheirValues) {
  Thresholds t;
  t.fix_within_s = 45;
  t.levels.strong_snr = 35;
  std::vector<Verdict> verdicts = Judge(Good(), t);
  EXPECT_EQ(Find(verdicts, "first_fix_rmc").limit, "<= 45 s");
  EXPECT_EQ(Find(verdicts, "high_satellite_snr").limit, ">= 35 dB-Hz");
  EXPECT_EQ(Find(verdicts, "high_satellite_snr").pass, true);  // 41 dB-Hz
  EXPECT_EQ(Find(verdicts, "sensor_voltage").limit, "3.00 .. 3.60 V");
}

}  // namespace
}  // namespace gpsreport
