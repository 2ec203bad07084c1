// Cycle times: from the UTC fields where cycles carry one, counted at the receiver's period
// where they do not, across midnight, and past a clock that jumps.
#include <gtest/gtest.h>

#include <cmath>

#include "timeline.h"

namespace gpsreport {
namespace {

// One sequence of cycles and what CycleTimes must make of it: utc has one entry per cycle in
// seconds, NaN where the cycle carries no time, and t the expected seconds since the first cycle.
struct TimeCase {
  const char* name;
  std::vector<double> utc;
  std::vector<double> t;
  double period;
  int timed, jumps;
};

const double N = NAN;

// Over midnight the step from 86399 to 0 is -86399 s, and a day of 86400 s added makes it 1 s, so
// no jump counts. From 347 to 235948 is a jump: that cycle is placed one period, 1 s, after the
// last.
const TimeCase kCases[] = {
    {"EverySecond", {100, 101, 102, 103}, {0, 1, 2, 3}, 1, 4, 0},
    {"FirstCyclesWithoutTime", {N, N, N, 500, 501}, {0, 1, 2, 3, 4}, 1, 2, 0},
    {"GapWithoutTime", {10, N, N, 13}, {0, 1, 2, 3}, 1, 2, 0},
    {"NoTimeAtAll", {N, N, N}, {0, 1, 2}, 1, 0, 0},
    {"EveryTwoSeconds", {N, 50, 52, 54}, {0, 2, 4, 6}, 2, 3, 0},
    {"FiveTimesASecond", {0.0, 0.2, 0.4, 0.6}, {0, 0.2, 0.4, 0.6}, 0.2, 4, 0},
    {"AcrossMidnight", {86398, 86399, 0, 1}, {0, 1, 2, 3}, 1, 4, 0},
    {"ClockStepsBack", {346, 347, 235948, 235949}, {0, 1, 2, 3}, 1, 4, 1},
    {"ClockStepsFarAhead", {2, 3, 250, 251}, {0, 1, 2, 3}, 1, 4, 1},
    {"StepOfAFewSecondsIsKept", {55, 57, 58, 59, 60}, {0, 2, 3, 4, 5}, 1, 5, 0},
};

class TimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTest, CycleTimes) {
  const TimeCase& c = GetParam();
  TimeBase base;
  std::vector<double> t = CycleTimes(c.utc, &base);
  // Stops the test on a length mismatch, since the loop indexes both vectors by the size of t.
  ASSERT_EQ(t.size(), c.t.size());
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.t[i], 1e-9) << "cycle " << i;
  EXPECT_NEAR(base.period_s, c.period, 1e-9);
  EXPECT_EQ(base.timed_cycles, c.timed);
  EXPECT_EQ(base.clock_jumps, c.jumps);
}

INSTANTIATE_TEST_SUITE_P(Cycles, TimeTest, ::testing::ValuesIn(kCases), [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace gpsreport
