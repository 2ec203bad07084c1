/*
 * Places the cycles of a recording on one time axis, in seconds, from the UTC times that some of
 * them carry. The typical period is found first, because it both fills in cycles without a time
 * and decides how large a step is believable.
 */
#include "timeline.h"

#include <algorithm>
#include <cmath>

#include "exact_median.h"

namespace gpsreport {
namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kHalfDay = kSecondsPerDay / 2;

bool Plausible(double step, int cycles, double period) {
  return step > 0 && step <= cycles * period + kMaxClockSlipS;
}

// The upper middle of the steps per cycle between the cycles that carry a time.
double MedianPeriod(size_t cycles, const std::function<double(size_t)>& utc) {
  auto each = [&](auto visit) {
    double last_utc = NAN;
    size_t last = 0;
    for (size_t c = 0; c < cycles; ++c) {
      double now = utc(c);
      if (std::isnan(now)) continue;
      if (!std::isnan(last_utc)) {
        // Untimed cycles in between share the step: 100 s at cycle 10, then 103 s at cycle 13,
        // gives one value of 1 s.
        double per_cycle = UtcStep(last_utc, now) / static_cast<double>(c - last);
        if (per_cycle > 0 && per_cycle <= kMaxClockSlipS) visit(per_cycle);
      }
      last = c;
      last_utc = now;
    }
  };
  size_t count = 0;
  each([&](double) { ++count; });
  // No usable step: assume one second per cycle.
  if (!count) return 1;
  return KthValue(each, count, count / 2);
}

}  // namespace

// Across midnight, 86399 to 1 differs by -86398, which becomes 2; the reverse gives -2.
double UtcStep(double from, double to) {
  double d = to - from;
  if (d < -kHalfDay) d += kSecondsPerDay;
  if (d > kHalfDay) d -= kSecondsPerDay;
  return d;
}

std::vector<double> CycleTimes(const std::vector<double>& utc, TimeBase* base) {
  std::vector<double> t(utc.size());
  CycleTimes(
      utc.size(), [&](size_t c) { return utc[c]; }, [&](size_t c, double v) { t[c] = v; }, base);
  return t;
}

void CycleTimes(size_t cycles, const std::function<double(size_t)>& utc, const std::function<void(size_t, double)>& set,
                TimeBase* base) {
  *base = TimeBase{};
  base->period_s = MedianPeriod(cycles, utc);
  const double period = base->period_s;
  bool anchored = false;
  size_t anchor = 0;        // the last cycle with a time
  double anchor_t = 0, anchor_utc = 0;
  for (size_t c = 0; c < cycles; ++c) {
    double now = utc(c);
    double t;
    if (std::isnan(now)) {
      t = anchored ? anchor_t + static_cast<double>(c - anchor) * period : static_cast<double>(c) * period;
      set(c, t);
      continue;
    }
    ++base->timed_cycles;
    if (!anchored) {
      t = static_cast<double>(c) * period;
    } else {
      double step = UtcStep(anchor_utc, now);
      if (Plausible(step, static_cast<int>(c - anchor), period)) {
        t = anchor_t + step;
      } else {
        ++base->clock_jumps;
        // With 90 s after 100 s the step is -10, so the cycle count places this cycle instead.
        t = anchor_t + static_cast<double>(c - anchor) * period;
      }
    }
    set(c, t);
    // The anchor moves even after a jump, so the next step is measured on the new clock and a
    // lasting shift counts once.
    anchored = true;
    anchor = c;
    anchor_t = t;
    anchor_utc = now;
  }
}

}  // namespace gpsreport
