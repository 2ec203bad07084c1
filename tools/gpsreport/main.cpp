// gpsreport: the test report of a GPS receiver and sensor board from a recording of their
// stream (a gpsprobe log, a gpsd regression recording, any NMEA 0183 capture): figures,
// a PNG page of the time series, and a PASS / FAIL verdict per check.
#include <cstdio>
#include <string>

#include "platform/sys/command_line.h"
#include "report_run.h"

namespace {

// "MIN:MAX" in volts.
bool ParseRange(const std::string& text, double* low, double* high) {
  // Splits at the first colon. Both outputs may already be written when the result is false, so
  // callers must not use them then.
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  try {
    size_t a = 0, b = 0;
    *low = std::stod(text.substr(0, colon), &a);
    *high = std::stod(text.substr(colon + 1), &b);
    // Each number has to use up its whole side: "3.0:3.6V" fails because stod reads 3 of the 4
    // characters after the colon. The last comparison also refuses NaN.
    return a == colon && b == text.size() - colon - 1 && *low <= *high;
  } catch (const std::exception&) {
    // stod throws on an empty side, on text that is no number and on a value out of range.
    return false;
  }
}

CLI::Validator VoltRange() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // The numbers are dropped here. The validator only accepts or refuses the text, with an
        // empty string meaning accepted, and main parses it again.
        double low, high;
        return ParseRange(text, &low, &high) ? std::string() : "give MIN:MAX in volts, MIN <= MAX (e.g. 3.0:3.6)";
      },
      "MIN:MAX");
}

}  // namespace

int main(int argc, char** argv) {
  gpsreport::RunOptions run;
  // A reference into `run`, so the options below write their values straight into what Run
  // receives. The bound variables must live until parsing is done.
  gpsreport::Thresholds& t = run.thresholds;
  auto app = plat::cli::make_app(
      "gpsreport", plat::cli::kToolsVersion,
      "Test report of a GPS receiver and sensor board from a recording of their stream (a gpsprobe log, "
      "a gpsd recording, any NMEA 0183 capture)");
  app->add_option("LOG", run.log, "the recording")->required();
  app->add_option("-o,--output", run.png, "write the report page as a PNG (default: none)")
      ->check(plat::cli::writable_file());
  app->add_flag("--json", run.json, "print the figures, series and verdicts as JSON instead of text");
  app->add_option("--fix-within", t.fix_within_s, "seconds from the start by which RMC and GGA must show a fix")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // Text that does not convert is refused by the cast, and a NaN by the comparison,
            // which is false for it.
            double v = -1;
            return CLI::detail::lexical_cast(text, v) && v >= 0 ? std::string() : "give 0 or more seconds";
          },
          "NONNEGATIVE"));
  app->add_option("--min-availability", t.min_availability_pct, "percent of the cycles with a fix, from the first fix on")
      ->check(CLI::Range(0.0, 100.0));
  app->add_option("--strong-snr", t.levels.strong_snr, "dB-Hz at which a satellite counts as strong")
      ->check(CLI::Range(0, 99));
  app->add_option("--min-strong", t.min_strong, "strong satellites in the median cycle after the fix")
      ->check(CLI::Range(0, 99));
  app->add_option("--high-elevation", t.levels.high_elevation,
                  "degrees above which every satellite must reach --strong-snr (median)")
      ->check(CLI::Range(0, 90));
  // Held as text because one option sets two thresholds. The default has to be a valid range
  // itself, since validators run on values given by the user.
  std::string volts = "3.0:3.6";
  app->add_option("--volts", volts, "range of the sensor board's voltage")->check(VoltRange());
  app->add_option("--min-sensor-coverage", t.min_sensor_coverage_pct, "percent of the cycles with a sensor record")
      ->check(CLI::Range(0.0, 100.0));
  app->add_option("--max-errors", t.max_errors_pct, "percent of the sentences with a bad checksum or cut")
      ->check(CLI::Range(0.0, 100.0));
  std::vector<std::string> skip;
  // Names are checked against CheckNames(), so a misspelt one is a usage error instead of a check
  // that quietly still runs.
  app->add_option("--skip", skip, "checks not to judge: a check's name, or gps, sensor, log (default: none)")
      ->delimiter(',')
      ->check(CLI::IsMember(gpsreport::CheckNames()));
  // The names are written out by hand here and have to be kept in step with CheckNames().
  app->footer(
      "Checks: first_fix_rmc, first_fix_gga, fix_availability, strong_satellites, high_satellite_snr (gps);\n"
      "sensor_voltage, sensor_coverage (sensor); sentence_errors (log).\n"
      "Exit status: 0 when every check passes, 1 when one fails, 2 for a usage error or a file that\n"
      "cannot be read or is not NMEA.\n"
      "A long log keeps its cycles in an unlinked scratch file in $TMPDIR (else /tmp), or in memory\n"
      "where none can be made.");
  // A status of 0 or more ends the program here; a negative one means carry on. The bound
  // variables hold the user's values only after this.
  if (int status = plat::cli::parse_or_exit(*app, argc, argv); status >= 0) return status;
  // The result can be ignored because a given range has already passed the same parser in
  // VoltRange.
  ParseRange(volts, &t.min_volts, &t.max_volts);
  t.skip.insert(skip.begin(), skip.end());
  return gpsreport::Run(run, stdout, stderr);
}
