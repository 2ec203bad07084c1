#include "figures.h"

#include <algorithm>

namespace gpsreport {
namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Percent(double part, double whole) { return 100.0 * part / whole; }

template <typename T>
void Widen(std::optional<T>* low, std::optional<T>* high, T value) {
  if (!*low || value < **low) *low = value;
  if (!*high || value > **high) *high = value;
}

void FixFigures(const Recording& r, Figures* f) {
  int previous = -1;
  int after_reported = 0, after_fixed = 0;
  for (const Cycle& c : r.cycles) {
    if (!f->first_rmc_fix_s && c.rmc_status == 'A') f->first_rmc_fix_s = c.t;
    if (!f->first_gga_fix_s && c.gga_quality > 0) f->first_gga_fix_s = c.t;
    int fix = c.Fix();
    if (fix < 0) continue;
    ++f->fix_reported;
    f->fix_cycles += fix;
    if (previous == 1 && fix == 0) ++f->fix_losses;
    previous = fix;
    if (f->first_rmc_fix_s || f->first_gga_fix_s) {
      ++after_reported;
      after_fixed += fix;
    }
  }
  if (f->fix_reported) f->availability_pct = Percent(f->fix_cycles, f->fix_reported);
  if (after_reported) f->availability_after_fix_pct = Percent(after_fixed, after_reported);
}

void SatelliteFigures(const Recording& r, const Levels& levels, Figures* f) {
  f->strong.assign(r.cycles.size(), -1);
  for (size_t i = 0; i < r.cycles.size(); ++i) {
    f->max_in_view = std::max(f->max_in_view, r.cycles[i].in_view);
    f->max_in_use = std::max(f->max_in_use, r.cycles[i].in_use);
    if (r.cycles[i].in_view >= 0) f->strong[i] = 0;
  }
  for (const Track& t : r.tracks) {
    TrackFigures tf;
    tf.id = t.id;
    std::vector<double> all, high;
    for (const SnrPoint& p : t.points) {
      all.push_back(p.snr);
      if (p.elevation >= levels.high_elevation) high.push_back(p.snr);
      tf.max_snr = std::max<int>(tf.max_snr, p.snr);
      if (p.snr >= levels.strong_snr) {
        int& n = f->strong[p.cycle];
        n = std::max(n, 0) + 1;
      }
    }
    tf.cycles = static_cast<int>(t.points.size());
    if (!all.empty()) tf.median_snr = Median(all);
    if (!high.empty()) tf.high_median_snr = Median(high);
    if (tf.high_median_snr && (!f->weakest_high || *tf.high_median_snr < *f->weakest_high->high_median_snr))
      f->weakest_high = tf;
    f->tracks.push_back(tf);
  }
  std::optional<double> first_fix = f->first_rmc_fix_s ? f->first_rmc_fix_s : f->first_gga_fix_s;
  std::vector<double> counted;
  for (size_t i = 0; i < r.cycles.size(); ++i) {
    if (f->strong[i] < 0) continue;
    f->max_strong = std::max(f->max_strong, f->strong[i]);
    if (!first_fix || r.cycles[i].t >= *first_fix) counted.push_back(f->strong[i]);
  }
  if (!counted.empty()) f->strong_median = Median(counted);
}

void SensorFigures(const Recording& r, Figures* f) {
  int covered = 0;
  for (const Cycle& c : r.cycles) {
    if (!c.sensor_sentences) continue;
    ++covered;
    f->sensor_records += c.sensor_sentences;
    Widen(&f->voltage_min, &f->voltage_max, c.voltage);
    Widen<long>(&f->counts_min, &f->counts_max, c.sensor.counts);
    Widen<long>(&f->samples_min, &f->samples_max, c.sensor.samples);
    if (!f->odometer_first) f->odometer_first = c.sensor.odometer;
    f->odometer_last = c.sensor.odometer;
  }
  f->sensor_records = static_cast<int>(r.sensor);
  if (covered) f->sensor_coverage_pct = Percent(covered, static_cast<double>(r.cycles.size()));
}

}  // namespace

Figures ComputeFigures(const Recording& r, const Levels& levels) {
  Figures f;
  f.cycles = static_cast<int>(r.cycles.size());
  f.duration_s = r.Duration();
  FixFigures(r, &f);
  SatelliteFigures(r, levels, &f);
  for (const Cycle& c : r.cycles)
    if (!std::isnan(c.speed)) f.max_speed_knots = std::max<double>(f.max_speed_knots.value_or(0), c.speed);
  SensorFigures(r, &f);
  f.sentence_errors = r.scan.bad_checksum + r.scan.cut;
  if (r.scan.sentences) f.sentence_errors_pct = Percent(static_cast<double>(f.sentence_errors), r.scan.sentences);
  return f;
}

}  // namespace gpsreport
