/*
 * Turns the measured figures into verdicts by walking one static table, in which each entry pairs
 * a name and a group with functions for the title, the limit text and the outcome. Judge runs the
 * entries in table order and copies their results into Verdict records, and AllPass reduces those
 * to one answer. CheckNames draws on the same table, so the names that can be skipped follow it. A
 * figure that was never measured fails its check; only the skip set takes a check out of the
 * result.
 */
#include "verdict.h"

#include <cstdio>
#include <functional>

#include "number_text.h"

namespace gpsreport {
namespace {

// Both numbers are passed on as doubles, so a format needs %f conversions even for an int
// threshold such as min_strong. A format with one conversion ignores `b`. Text beyond 95
// characters is cut.
std::string Format(const char* format, double a, double b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

struct Outcome {
  std::optional<double> value;
  std::string measured;
  bool pass;
};

// The limit itself passes. The comparison uses the unrounded value, so 60.04 s against 60 shows
// "60.0 s" and still fails.
Outcome AtMost(std::optional<double> value, double limit, const char* unit) {
  if (!value) return {value, "none", false};
  return {value, Format("%.1f ", *value) + unit, *value <= limit};
}

// The unit is appended after formatting, so a "%" unit is never read as a conversion. Rounding can
// hide a miss here too: 94.96 against 95 shows "95.0 %" and fails.
Outcome AtLeast(std::optional<double> value, double limit, const char* unit) {
  if (!value) return {value, "none", false};
  return {value, Format("%.1f ", *value) + unit, *value >= limit};
}

// The functions get the figures and thresholds as arguments and capture nothing, because the table
// outlives the call that first builds it.
struct Check {
  const char* name;
  const char* group;
  std::function<std::string(const Figures&, const Thresholds&)> title;
  std::function<std::string(const Thresholds&)> limit;
  std::function<Outcome(const Figures&, const Thresholds&)> judge;
};

const std::vector<Check>& Checks() {
  static const std::vector<Check> checks = {
      {"first_fix_rmc", "gps",
       [](const Figures& f, const Thresholds&) { return "first fix (" + f.first_rmc_fix_sentence + " status A)"; },
       [](const Thresholds& t) { return Format("<= %.0f s", t.fix_within_s); },
       [](const Figures& f, const Thresholds& t) { return AtMost(f.first_rmc_fix_s, t.fix_within_s, "s"); }},
      {"first_fix_gga", "gps",
       [](const Figures& f, const Thresholds&) {
         // A sentence other than GGA is described by its mode, since "quality" is used for GGA
         // alone.
         return "first fix (" + f.first_gga_fix_sentence + (f.first_gga_fix_sentence == "GGA" ? " quality > 0)" : " mode)");
       },
       [](const Thresholds& t) { return Format("<= %.0f s", t.fix_within_s); },
       [](const Figures& f, const Thresholds& t) { return AtMost(f.first_gga_fix_s, t.fix_within_s, "s"); }},
      {"fix_availability", "gps", [](const Figures&, const Thresholds&) { return std::string("fix from the first fix on"); },
       [](const Thresholds& t) { return Format(">= %.0f %%", t.min_availability_pct); },
       [](const Figures& f, const Thresholds& t) {
         return AtLeast(f.availability_after_fix_pct, t.min_availability_pct, "%");
       }},
      {"strong_satellites", "gps",
       [](const Figures&, const Thresholds& t) {
         return Format("satellites >= %.0f dB-Hz (median cycle)", t.levels.strong_snr);
       },
       [](const Thresholds& t) { return Format(">= %.0f", t.min_strong); },
       [](const Figures& f, const Thresholds& t) {
         Outcome o = AtLeast(f.strong_median, t.min_strong, "");
         // With an empty unit AtLeast would leave a trailing space, so the text is formed again; a
         // missing median keeps its "none".
         if (o.value) o.measured = Format("%.1f", *o.value);
         return o;
       }},
      {"high_satellite_snr", "gps",
       [](const Figures&, const Thresholds& t) {
         return Format("weakest satellite above %.0f deg", t.levels.high_elevation);
       },
       [](const Thresholds& t) { return Format(">= %.0f dB-Hz", t.levels.strong_snr); },
       [](const Figures& f, const Thresholds& t) {
         if (!f.weakest_high) return Outcome{std::nullopt, "none tracked", false};
         // Read without a test: `weakest_high` may only be set to a satellite that has a median
         // SNR.
         double snr = *f.weakest_high->high_median_snr;
         return Outcome{snr, f.weakest_high->id + Format(" %.1f dB-Hz", snr), snr >= t.levels.strong_snr};
       }},
      {"sensor_voltage", "sensor", [](const Figures&, const Thresholds&) { return std::string("sensor voltage"); },
       [](const Thresholds& t) { return Format("%.2f .. %.2f V", t.min_volts, t.max_volts); },
       [](const Figures& f, const Thresholds& t) {
         // The minimum stands for both ends, so `voltage_max` must be set whenever `voltage_min`
         // is.
         if (!f.voltage_min) return Outcome{std::nullopt, "none", false};
         bool inside = *f.voltage_min >= t.min_volts && *f.voltage_max <= t.max_volts;
         // One number has to represent the range, and a low end out of limits comes first. With
         // 3.0 .. 3.6 V allowed, 2.9 .. 3.7 gives 2.9, while 3.1 .. 3.4 gives 3.4.
         double worst = *f.voltage_min < t.min_volts ? *f.voltage_min : *f.voltage_max;
         return Outcome{worst, Fixed(*f.voltage_min, 2) + " .. " + Fixed(*f.voltage_max, 2) + " V", inside};
       }},
      {"sensor_coverage", "sensor", [](const Figures&, const Thresholds&) { return std::string("cycles with a sensor record"); },
       [](const Thresholds& t) { return Format(">= %.0f %%", t.min_sensor_coverage_pct); },
       [](const Figures& f, const Thresholds& t) {
         return AtLeast(f.sensor_coverage_pct, t.min_sensor_coverage_pct, "%");
       }},
      {"sentence_errors", "log", [](const Figures&, const Thresholds&) { return std::string("bad checksum or cut sentences"); },
       [](const Thresholds& t) { return Format("<= %.1f %%", t.max_errors_pct); },
       [](const Figures& f, const Thresholds& t) {
         Outcome o = AtMost(f.sentence_errors_pct, t.max_errors_pct, "%");
         // The percentage alone decides; the count in brackets is for the reader, as in "2.5 %
         // (12)".
         if (o.value) o.measured = Format("%.1f %% ", *o.value) + "(" + std::to_string(f.sentence_errors) + ")";
         return o;
       }},
  };
  return checks;
}

}  // namespace

const std::vector<std::string>& CheckNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"gps", "sensor", "log"};
    for (const Check& c : Checks()) n.push_back(c.name);
    return n;
  }();
  return names;
}

std::vector<Verdict> Judge(const Figures& figures, const Thresholds& t) {
  std::vector<Verdict> verdicts;
  for (const Check& c : Checks()) {
    Verdict v;
    v.name = c.name;
    v.group = c.group;
    v.title = c.title(figures, t);
    v.limit = c.limit(t);
    // Either the check's own name or its group is enough to skip it. Title and limit are filled in
    // regardless, but `pass` stays false, so it means nothing without `skipped`.
    v.skipped = t.skip.count(c.name) || t.skip.count(c.group);
    if (!v.skipped) {
      Outcome o = c.judge(figures, t);
      v.value = o.value;
      v.measured = o.measured;
      v.pass = o.pass;
    }
    verdicts.push_back(v);
  }
  return verdicts;
}

// An empty list, or one with every check skipped, passes.
bool AllPass(const std::vector<Verdict>& verdicts) {
  for (const Verdict& v : verdicts)
    if (!v.skipped && !v.pass) return false;
  return true;
}

}  // namespace gpsreport
