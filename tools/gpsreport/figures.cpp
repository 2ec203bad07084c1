/*
 * Turns the cycles and tracks of a recording into one Figures value. ComputeFigures runs the
 * helpers over the same read-only Recording, and each helper fills its own part of the result.
 * FixFigures has to come before SatelliteFigures, which reads the first fix times to choose the
 * cycles for its median. A figure without data stays an empty optional or keeps its default.
 * Medians go through ExactMedian, which reads its values in several passes instead of holding them
 * all.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>

#include "exact_median.h"

namespace gpsreport {
namespace {

// The median of value(c) over the cycles for which it is not NaN; none when there are none.
// The values are taken out first: the passes of the median then read 8 bytes a cycle, not 144.
template <typename Value>
std::optional<double> CycleMedian(const Recording& r, Value value) {
  SpillStore<double> values(r.cycles.spill());
  for (const Cycle& c : r.cycles) {
    double v = value(c);
    // NaN marks a cycle without the value; stored, it would count towards the size and shift the
    // middle.
    if (!std::isnan(v)) values.push_back(v);
  }
  if (values.empty()) return std::nullopt;
  // ExactMedian may call this several times, so it has to deliver the same values in each pass, as
  // many as the count passed with it.
  auto each = [&](auto visit) {
    for (double v : values) visit(v);
  };
  return ExactMedian(each, values.size());
}

// `whole` must not be 0; the callers test their count first.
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

// Whether any cycle states fix or no fix; a negative value means that the cycle says nothing.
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
  // GLL steps in only when RMC never says anything. An RMC that keeps reporting no fix remains the
  // source, and the time then stays empty.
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
  // The earlier of the two times starts the count after the fix: RMC at 32 s and GGA at 30 s give
  // 30 s.
  if (f->first_gga_fix_s && (!first_fix || *f->first_gga_fix_s < *first_fix)) first_fix = f->first_gga_fix_s;
  int previous = -1;
  int after_reported = 0, after_fixed = 0;
  // Indexed by FixType, so kRtk has to stay the highest value counted here.
  int types[static_cast<int>(FixType::kRtk) + 1] = {};
  for (const Cycle& c : r.cycles) {
    int fix = c.Fix();
    FixType type = c.Type();
    if (type != FixType::kNotSaid) ++types[static_cast<int>(type)];
    // Silent cycles leave `previous` alone, so fix, silence, no fix is still one loss. For
    // example, -1, 0, 1, 1, 0, 1 with the first fix at the first 1 gives 3 of 5 cycles (60 %), 3
    // of 4 after the fix (75 %) and one loss.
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
  // Cycles without a fix yield NaN, which CycleMedian leaves out, so their dilution values do not
  // affect the median.
  f->hdop_median = CycleMedian(r, [](const Cycle& c) { return c.Fix() == 1 ? c.hdop : NAN; });
  f->pdop_median = CycleMedian(r, [](const Cycle& c) { return c.Fix() == 1 ? c.pdop : NAN; });
}

// Metres between two positions (a sphere of the earth's mean radius).
double Metres(double lat0, double lon0, double lat1, double lon1) {
  constexpr double kEarthRadiusM = 6371008.8;
  constexpr double kRadians = M_PI / 180;
  double dlat = (lat1 - lat0) * kRadians, dlon = (lon1 - lon0) * kRadians;
  // The haversine formula, which stays accurate for the short distances between fixes. One degree
  // of latitude comes to about 111195 m.
  double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
             std::cos(lat0 * kRadians) * std::cos(lat1 * kRadians) * std::sin(dlon / 2) * std::sin(dlon / 2);
  // Rounding can lift the root just above 1, where asin would return NaN.
  return 2 * kEarthRadiusM * std::asin(std::min(1.0, std::sqrt(a)));
}

void PositionOf(const Recording& r, Figures* f) {
  PositionFigures p{};
  for (const Cycle& c : r.cycles) {
    // A NaN latitude marks a cycle without a position; longitude is then not looked at.
    if (std::isnan(c.latitude)) continue;
    if (!p.fixes) p.first_lat = c.latitude, p.first_lon = c.longitude;
    p.last_lat = c.latitude, p.last_lon = c.longitude;
    ++p.fixes;
  }
  if (!p.fixes) return;
  // Dereferencing needs at least one value, which the return above ensures for latitude. Longitude
  // relies on being set wherever latitude is.
  double mid_lat = *CycleMedian(r, [](const Cycle& c) { return c.latitude; });
  double mid_lon = *CycleMedian(r, [](const Cycle& c) { return std::isnan(c.latitude) ? NAN : c.longitude; });
  for (const Cycle& c : r.cycles)
    if (!std::isnan(c.latitude)) p.spread_m = std::max(p.spread_m, Metres(mid_lat, mid_lon, c.latitude, c.longitude));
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
    // The modulo turns the order 1, 2, ..., kSystems into 1, 2, ..., 0, which puts index 0 last.
    SystemFigures& s = systems[k % kSystems];
    if (!s.max_in_view && !s.max_in_use) continue;
    s.name = SystemName(k % kSystems);
    f->systems.push_back(s);
  }
}

void SatelliteFigures(const Recording& r, const Levels& levels, Figures* f) {
  // One entry per cycle, in cycle order, must exist before the tracks are read, because their
  // points address it by cycle index.
  f->strong = SpillStore<int>(r.cycles.spill());
  for (const Cycle& c : r.cycles) {
    f->max_in_view = std::max(f->max_in_view, c.in_view);
    f->max_in_use = std::max(f->max_in_use, c.in_use);
    f->strong.push_back(c.in_view >= 0 ? 0 : -1);
  }
  for (const Track& t : r.tracks) {
    TrackFigures tf;
    tf.id = t.id;
    size_t high = 0;
    for (const SnrPoint& p : t.points) {
      if (p.elevation >= levels.high_elevation) ++high;
      tf.max_snr = std::max<int>(tf.max_snr, p.snr);
      // Satellites add up across tracks. A cycle still at -1 goes to 1 and not to 0, since the -1
      // is a marker and no count.
      if (p.snr >= levels.strong_snr) f->strong.update(p.cycle, [](int& n) { n = std::max(n, 0) + 1; });
    }
    tf.cycles = static_cast<int>(t.points.size());
    auto all_snr = [&](auto visit) {
      for (const SnrPoint& p : t.points) visit(p.snr);
    };
    // Uses the same condition as the count in `high`; the two have to change together, or the
    // median would be taken at the wrong rank.
    auto high_snr = [&](auto visit) {
      for (const SnrPoint& p : t.points)
        if (p.elevation >= levels.high_elevation) visit(p.snr);
    };
    if (!t.points.empty()) tf.median_snr = ExactMedian(all_snr, t.points.size());
    if (high) tf.high_median_snr = ExactMedian(high_snr, high);
    // Only tracks with points at high elevation compete, and the strict comparison keeps the
    // earlier track on a tie.
    if (tf.high_median_snr && (!f->weakest_high || *tf.high_median_snr < *f->weakest_high->high_median_snr))
      f->weakest_high = tf;
    f->tracks.push_back(tf);
  }
  std::optional<double> first_fix = f->first_rmc_fix_s ? f->first_rmc_fix_s : f->first_gga_fix_s;
  SpillStore<int> counted(r.cycles.spill());
  for (size_t i = 0; i < r.cycles.size(); ++i) {
    int strong = f->strong[i];
    if (strong < 0) continue;
    f->max_strong = std::max(f->max_strong, strong);
    // Cycles before the fix are left out; without any fix time, all cycles with a count go in.
    if (!first_fix || r.cycles[i].t >= *first_fix) counted.push_back(strong);
  }
  auto counted_strong = [&](auto visit) {
    for (int strong : counted) visit(strong);
  };
  if (!counted.empty()) f->strong_median = ExactMedian(counted_strong, counted.size());
}

void SensorFigures(const Recording& r, Figures* f) {
  int covered = 0;
  for (const Cycle& c : r.cycles) {
    if (!c.sensor_sentences) continue;
    ++covered;
    f->sensor_records += c.sensor_sentences;
    Widen(&f->voltage_min, &f->voltage_max, c.voltage);
    // Naming long fixes T, so that the count converts to it instead of taking part in the
    // deduction.
    Widen<long>(&f->counts_min, &f->counts_max, c.sensor.counts);
    Widen<long>(&f->samples_min, &f->samples_max, c.sensor.samples);
    // The first covered cycle sets the start once, while the end is overwritten until the last
    // one.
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
  // The maximum stays empty when no cycle has a speed, which keeps "not reported" apart from a
  // speed of 0.
  for (const Cycle& c : r.cycles)
    if (!std::isnan(c.speed)) f.max_speed_knots = std::max<double>(f.max_speed_knots.value_or(0), c.speed);
  SensorFigures(r, &f);
  f.sentence_errors = r.scan.bad_checksum + r.scan.cut;
  if (r.scan.sentences) f.sentence_errors_pct = Percent(static_cast<double>(f.sentence_errors), r.scan.sentences);
  return f;
}

}  // namespace gpsreport
