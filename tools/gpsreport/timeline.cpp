#include "timeline.h"

#include <algorithm>
#include <cmath>

namespace gpsreport {
namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kHalfDay = kSecondsPerDay / 2;

bool Plausible(double step, int cycles, double period) {
  return step > 0 && step <= cycles * period + kMaxClockSlipS;
}

double MedianPeriod(const std::vector<double>& utc) {
  std::vector<double> steps;
  int last = -1;
  for (int c = 0; c < static_cast<int>(utc.size()); ++c) {
    if (std::isnan(utc[c])) continue;
    if (last >= 0) {
      double per_cycle = UtcStep(utc[last], utc[c]) / (c - last);
      if (per_cycle > 0 && per_cycle <= kMaxClockSlipS) steps.push_back(per_cycle);
    }
    last = c;
  }
  if (steps.empty()) return 1;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return steps[steps.size() / 2];
}

}  // namespace

double UtcStep(double from, double to) {
  double d = to - from;
  if (d < -kHalfDay) d += kSecondsPerDay;
  if (d > kHalfDay) d -= kSecondsPerDay;
  return d;
}

std::vector<double> CycleTimes(const std::vector<double>& utc, TimeBase* base) {
  *base = TimeBase{};
  base->period_s = MedianPeriod(utc);
  const double period = base->period_s;
  std::vector<double> t(utc.size());
  int anchor = -1;  // the last cycle with a time
  for (int c = 0; c < static_cast<int>(utc.size()); ++c) {
    if (std::isnan(utc[c])) {
      t[c] = anchor < 0 ? c * period : t[anchor] + (c - anchor) * period;
      continue;
    }
    ++base->timed_cycles;
    if (anchor < 0) {
      t[c] = c * period;
    } else {
      double step = UtcStep(utc[anchor], utc[c]);
      if (Plausible(step, c - anchor, period)) {
        t[c] = t[anchor] + step;
      } else {
        ++base->clock_jumps;
        t[c] = t[anchor] + (c - anchor) * period;
      }
    }
    anchor = c;
  }
  return t;
}

}  // namespace gpsreport
