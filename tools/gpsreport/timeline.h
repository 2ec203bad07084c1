// The time of each receiver cycle. A gpsprobe log holds the received bytes and no time
// stamps, so the time comes from the UTC fields of the sentences; a cycle without one (a
// receiver that has no time yet, a sensor board on its own) is counted at the receiver's
// period from its neighbours.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace gpsreport {

struct TimeBase {
  double period_s = 1;  // the median step between cycles that carry a time
  int timed_cycles = 0;
  int clock_jumps = 0;  // steps back, or forward by far more than the cycles between
};

// A UTC step larger than this beyond the cycles it spans is taken for a clock jump.
constexpr double kMaxClockSlipS = 10;

// The step from one UTC time of day to a later one, across midnight.
double UtcStep(double from, double to);

// Seconds since the first cycle, one per cycle; `utc` holds each cycle's UTC seconds of the
// day or NaN. Midnight is crossed forwards.
std::vector<double> CycleTimes(const std::vector<double>& utc, TimeBase* base);
// The same over `cycles` cycles without a copy of their times: `utc(c)` gives cycle c's UTC or
// NaN, `set(c, t)` takes its seconds since the first cycle.
void CycleTimes(size_t cycles, const std::function<double(size_t)>& utc, const std::function<void(size_t, double)>& set,
                TimeBase* base);

}  // namespace gpsreport
