#include "figures.h"

#include <algorithm>
#include <cmath>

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

// The first cycle at which `fix` says 1.
template <typename Fix>
std::optional<double> FirstFix(const Recording& r, Fix fix) {
  for (const Cycle& c : r.cycles)
    if (fix(c) == 1) return c.t;
  return std::nullopt;
}

template <typename Fix>
bool Says(const Recording& r, Fix fix) {
  for (const Cycle& c : r.cycles)
    if (fix(c) >= 0) return true;
  return false;
}

void FixFigures(const Recording& r, Figures* f) {
  auto rmc = [](const Cycle& c) { return c.RmcFix(); };
  auto gll = [](const Cycle& c) { return static_cast<int>(c.gll_fix); };
  auto gga = [](const Cycle& c) { return c.GgaFix(); };
  auto gns = [](const Cycle& c) { return static_cast<int>(c.gns_fix); };
  if (!Says(r, rmc) && Says(r, gll)) {
    f->first_rmc_fix_sentence = "GLL";
    f->first_rmc_fix_s = FirstFix(r, gll);
  } else {
    f->first_rmc_fix_s = FirstFix(r, rmc);
  }
  if (!Says(r, gga) && Says(r, gns)) {
    f->first_gga_fix_sentence = "GNS";
    f->first_gga_fix_s = FirstFix(r, gns);
  } else {
    f->first_gga_fix_s = FirstFix(r, gga);
  }
  std::optional<double> first_fix = f->first_rmc_fix_s;
  if (f->first_gga_fix_s && (!first_fix || *f->first_gga_fix_s < *first_fix)) first_fix = f->first_gga_fix_s;
  int previous = -1;
  int after_reported = 0, after_fixed = 0;
  int types[static_cast<int>(FixType::kRtk) + 1] = {};
  std::vector<double> hdop, pdop;
  for (const Cycle& c : r.cycles) {
    int fix = c.Fix();
    FixType type = c.Type();
    if (type != FixType::kNotSaid) ++types[static_cast<int>(type)];
    if (fix == 1 && !std::isnan(c.hdop)) hdop.push_back(c.hdop);
    if (fix == 1 && !std::isnan(c.pdop)) pdop.push_back(c.pdop);
    if (fix < 0) continue;
    ++f->fix_reported;
    f->fix_cycles += fix;
    if (previous == 1 && fix == 0) ++f->fix_losses;
    previous = fix;
    if (first_fix && c.t >= *first_fix) {
      ++after_reported;
      after_fixed += fix;
    }
  }
  if (f->fix_reported) f->availability_pct = Percent(f->fix_cycles, f->fix_reported);
  if (after_reported) f->availability_after_fix_pct = Percent(after_fixed, after_reported);
  for (int k = 0; k <= static_cast<int>(FixType::kRtk); ++k)
    if (types[k]) f->fix_types.emplace_back(FixTypeName(static_cast<FixType>(k)), types[k]);
  if (!hdop.empty()) f->hdop_median = Median(std::move(hdop));
  if (!pdop.empty()) f->pdop_median = Median(std::move(pdop));
}

// Metres between two positions (a sphere of the earth's mean radius).
double Metres(double lat0, double lon0, double lat1, double lon1) {
  constexpr double kEarthRadiusM = 6371008.8;
  constexpr double kRadians = M_PI / 180;
  double dlat = (lat1 - lat0) * kRadians, dlon = (lon1 - lon0) * kRadians;
  double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
             std::cos(lat0 * kRadians) * std::cos(lat1 * kRadians) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * kEarthRadiusM * std::asin(std::min(1.0, std::sqrt(a)));
}

void PositionOf(const Recording& r, Figures* f) {
  std::vector<double> lat, lon;
  PositionFigures p{};
  for (const Cycle& c : r.cycles) {
    if (std::isnan(c.latitude)) continue;
    if (lat.empty()) p.first_lat = c.latitude, p.first_lon = c.longitude;
    p.last_lat = c.latitude, p.last_lon = c.longitude;
    lat.push_back(c.latitude);
    lon.push_back(c.longitude);
  }
  if (lat.empty()) return;
  p.fixes = static_cast<int>(lat.size());
  double mid_lat = Median(lat), mid_lon = Median(lon);
  for (size_t i = 0; i < lat.size(); ++i) p.spread_m = std::max(p.spread_m, Metres(mid_lat, mid_lon, lat[i], lon[i]));
  f->position = p;
}

void SystemsOf(const Recording& r, Figures* f) {
  std::vector<SystemFigures> systems(kSystems);
  for (const Cycle& c : r.cycles)
    for (int k = 0; k < kSystems; ++k) {
      systems[k].max_in_view = std::max<int>(systems[k].max_in_view, c.in_view_by_system[k]);
      systems[k].max_in_use = std::max<int>(systems[k].max_in_use, c.in_use_by_system[k]);
    }
  // GPS first, the systems the sentences do not tell last.
  for (int k = 1; k <= kSystems; ++k) {
    SystemFigures& s = systems[k % kSystems];
    if (!s.max_in_view && !s.max_in_use) continue;
    s.name = SystemName(k % kSystems);
    f->systems.push_back(s);
  }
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
  PositionOf(r, &f);
  SystemsOf(r, &f);
  for (const Cycle& c : r.cycles)
    if (!std::isnan(c.speed)) f.max_speed_knots = std::max<double>(f.max_speed_knots.value_or(0), c.speed);
  SensorFigures(r, &f);
  f.sentence_errors = r.scan.bad_checksum + r.scan.cut;
  if (r.scan.sentences) f.sentence_errors_pct = Percent(static_cast<double>(f.sentence_errors), r.scan.sentences);
  return f;
}

}  // namespace gpsreport
