#include "report_text.h"

#include <cmath>

namespace gpsreport {
namespace {

using nlohmann::json;

template <typename T>
json OrNull(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

json Number(double v) { return std::isnan(v) ? json(nullptr) : json(v); }
json Count(int v) { return v < 0 ? json(nullptr) : json(v); }

std::string Seconds(const std::optional<double>& v) {
  if (!v) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", *v);
  return text;
}

std::string Number1(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string Pct(const std::optional<double>& v) {
  if (!v) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", *v);
  return text;
}

// The UTC time of the first cycle that carries one.
double FirstUtc(const Recording& r) {
  for (const Cycle& c : r.cycles)
    if (!std::isnan(c.utc)) return c.utc;
  return NAN;
}

std::string Utc(double utc) {
  if (std::isnan(utc)) return "none";
  char text[32];
  int s = static_cast<int>(utc);
  std::snprintf(text, sizeof text, "%02d:%02d:%05.2f", s / 3600, s / 60 % 60, utc - s / 60 * 60);
  return text;
}

json SentencesJson(const Recording& r) {
  const ScanCounts& s = r.scan;
  json by_address = json::object();
  for (const AddressCount& a : r.addresses) by_address[a.address] = a.count;
  return {{"bytes", s.bytes},
          {"lines", s.lines},
          {"blank_lines", s.blank_lines},
          {"comment_lines", s.comment_lines},
          {"junk_lines", s.junk_lines},
          {"junk_bytes", s.junk_bytes},
          {"sentences", s.sentences},
          {"good", s.good},
          {"bad_checksum", s.bad_checksum},
          {"cut", s.cut},
          {"doubled_dollar", s.doubled_dollar},
          {"over_length", s.over_length},
          {"receiver", r.receiver},
          {"sensor", r.sensor},
          {"sensor_other", r.sensor_other},
          {"proprietary", r.proprietary},
          {"unknown_talker", r.unknown_talker},
          {"by_address", by_address}};
}

json SeriesJson(const Recording& r, const Figures& f) {
  json t = json::array(), fix = json::array(), in_view = json::array(), in_use = json::array(),
       strong = json::array(), speed = json::array(), heading = json::array(), counts = json::array(),
       samples = json::array(), voltage = json::array(), odometer = json::array();
  for (size_t i = 0; i < r.cycles.size(); ++i) {
    const Cycle& c = r.cycles[i];
    t.push_back(c.t);
    fix.push_back(Count(c.Fix()));
    in_view.push_back(Count(c.in_view));
    in_use.push_back(Count(c.in_use));
    strong.push_back(Count(f.strong[i]));
    speed.push_back(Number(c.speed));
    heading.push_back(Number(c.heading));
    bool sensor = c.sensor_sentences > 0;
    counts.push_back(sensor ? json(c.sensor.counts) : json(nullptr));
    samples.push_back(sensor ? json(c.sensor.samples) : json(nullptr));
    voltage.push_back(sensor ? json(c.voltage) : json(nullptr));
    odometer.push_back(sensor ? json(c.sensor.odometer) : json(nullptr));
  }
  return {{"t", t},           {"fix", fix},         {"in_view", in_view}, {"in_use", in_use},
          {"strong", strong}, {"speed_knots", speed}, {"heading_deg", heading}, {"counts", counts},
          {"samples", samples}, {"voltage", voltage}, {"odometer", odometer}};
}

json SnrJson(const Recording& r) {
  json snr = json::object();
  for (const Track& track : r.tracks) {
    json t = json::array(), v = json::array(), e = json::array();
    for (const SnrPoint& p : track.points) {
      t.push_back(r.cycles[p.cycle].t);
      v.push_back(p.snr);
      e.push_back(Count(p.elevation));
    }
    snr[track.id] = {{"t", t}, {"snr", v}, {"elevation", e}};
  }
  return snr;
}

}  // namespace

void PrintText(std::FILE* out, const std::string& log, const Recording& r, const Figures& f,
               const std::vector<Verdict>& verdicts) {
  const ScanCounts& s = r.scan;
  std::fprintf(out, "%s: %d cycles over %.1f s, %.2f s apart (%d with a UTC time, the first %s; %d clock jumps)\n",
               log.c_str(), f.cycles, f.duration_s, r.time.period_s, r.time.timed_cycles, Utc(FirstUtc(r)).c_str(),
               r.time.clock_jumps);
  std::fprintf(out,
               "sentences: %llu good, %llu bad checksum, %llu cut, %llu unknown talker, %llu proprietary, "
               "%llu over 82 characters; %llu junk lines, %llu junk bytes\n",
               static_cast<unsigned long long>(s.good), static_cast<unsigned long long>(s.bad_checksum),
               static_cast<unsigned long long>(s.cut), static_cast<unsigned long long>(r.unknown_talker),
               static_cast<unsigned long long>(r.proprietary), static_cast<unsigned long long>(s.over_length),
               static_cast<unsigned long long>(s.junk_lines), static_cast<unsigned long long>(s.junk_bytes));
  std::fprintf(out, "first fix: RMC %s, GGA %s; fix in %d of %d cycles (%s), %s from the first fix on, lost %d times\n",
               Seconds(f.first_rmc_fix_s).c_str(), Seconds(f.first_gga_fix_s).c_str(), f.fix_cycles, f.fix_reported,
               Pct(f.availability_pct).c_str(), Pct(f.availability_after_fix_pct).c_str(), f.fix_losses);
  std::fprintf(out, "satellites: up to %d in view, %d in use, %d tracked; strong in the median cycle: %s\n",
               std::max(f.max_in_view, 0), std::max(f.max_in_use, 0), static_cast<int>(f.tracks.size()),
               f.strong_median ? Number1(*f.strong_median).c_str() : "none");
  if (f.max_speed_knots) std::fprintf(out, "speed: up to %.1f knots\n", *f.max_speed_knots);
  if (f.sensor_records)
    std::fprintf(out, "sensor: %d records in %s of the cycles; counts %ld..%ld, samples %ld..%ld, voltage %.2f..%.2f V, "
                 "odometer %ld..%ld\n",
                 f.sensor_records, Pct(f.sensor_coverage_pct).c_str(), *f.counts_min, *f.counts_max, *f.samples_min,
                 *f.samples_max, *f.voltage_min, *f.voltage_max, *f.odometer_first, *f.odometer_last);
  else
    std::fprintf(out, "sensor: no sensor record\n");
  int failed = 0, ran = 0;
  for (const Verdict& v : verdicts) {
    if (v.skipped) {
      std::fprintf(out, "SKIP  %-42s\n", v.title.c_str());
      continue;
    }
    ++ran;
    failed += !v.pass;
    std::fprintf(out, "%s  %-42s %-24s limit %s\n", v.pass ? "PASS" : "FAIL", v.title.c_str(), v.measured.c_str(),
                 v.limit.c_str());
  }
  if (failed) std::fprintf(out, "result: FAIL (%d of %d checks failed)\n", failed, ran);
  else std::fprintf(out, "result: PASS (%d checks)\n", ran);
}

json ToJson(const std::string& log, const Recording& r, const Figures& f, const std::vector<Verdict>& verdicts) {
  json tracks = json::array();
  for (const TrackFigures& t : f.tracks)
    tracks.push_back({{"id", t.id}, {"cycles", t.cycles}, {"max_snr", t.max_snr}, {"median_snr", t.median_snr},
                      {"high_median_snr", OrNull(t.high_median_snr)}});
  json checks = json::array();
  for (const Verdict& v : verdicts)
    checks.push_back({{"check", v.name},
                      {"group", v.group},
                      {"title", v.title},
                      {"value", OrNull(v.value)},
                      {"measured", v.measured},
                      {"limit", v.limit},
                      {"result", v.skipped ? "SKIP" : v.pass ? "PASS" : "FAIL"}});
  return {
      {"log", log},
      {"sentences", SentencesJson(r)},
      {"time",
       {{"cycles", f.cycles},
        {"duration_s", f.duration_s},
        {"period_s", r.time.period_s},
        {"timed_cycles", r.time.timed_cycles},
        {"clock_jumps", r.time.clock_jumps},
        {"first_utc", Number(FirstUtc(r))}}},
      {"fix",
       {{"first_rmc_s", OrNull(f.first_rmc_fix_s)},
        {"first_gga_s", OrNull(f.first_gga_fix_s)},
        {"reported_cycles", f.fix_reported},
        {"fix_cycles", f.fix_cycles},
        {"availability_pct", OrNull(f.availability_pct)},
        {"availability_after_fix_pct", OrNull(f.availability_after_fix_pct)},
        {"losses", f.fix_losses}}},
      {"satellites",
       {{"max_in_view", Count(f.max_in_view)},
        {"max_in_use", Count(f.max_in_use)},
        {"max_strong", Count(f.max_strong)},
        {"strong_median", OrNull(f.strong_median)},
        {"weakest_high", f.weakest_high ? json(f.weakest_high->id) : json(nullptr)},
        {"tracks", tracks}}},
      {"motion", {{"max_speed_knots", OrNull(f.max_speed_knots)}}},
      {"sensor",
       {{"records", f.sensor_records},
        {"coverage_pct", OrNull(f.sensor_coverage_pct)},
        {"voltage_min", OrNull(f.voltage_min)},
        {"voltage_max", OrNull(f.voltage_max)},
        {"counts_min", OrNull(f.counts_min)},
        {"counts_max", OrNull(f.counts_max)},
        {"samples_min", OrNull(f.samples_min)},
        {"samples_max", OrNull(f.samples_max)},
        {"odometer_first", OrNull(f.odometer_first)},
        {"odometer_last", OrNull(f.odometer_last)}}},
      {"series", SeriesJson(r, f)},
      {"snr", SnrJson(r)},
      {"verdicts", checks},
      {"result", AllPass(verdicts) ? "PASS" : "FAIL"},
  };
}

}  // namespace gpsreport
