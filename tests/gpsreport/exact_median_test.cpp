// The exact median by digit histograms against the median of a sorted copy, on values held in
// memory and on values read from a store that spills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "exact_median.h"
#include "spill_store.h"

namespace gpsreport {
namespace {

// Sorting a copy gives the reference that ExactMedian and KthValue must equal exactly, not just
// closely. The same cases run twice, from a vector and from a SpillStore, both handed over as a
// callable that replays the values to a visitor. The last tests cover empty input and the order of
// the keys.
double SortedMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Case {
  std::string name;
  std::vector<double> values;
};

// The fixed seed makes each run see the same values.
std::vector<double> Random(size_t n, uint32_t seed, double low, double high) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(low, high);
  std::vector<double> v(n);
  for (double& x : v) x = value(random);
  return v;
}

// 7919 is prime and shares no factor with 60 or 300, so the remainders go through every value
// below distinct. 200000 values over 60 give over 3300 repeats of each.
std::vector<double> Cycled(size_t n, int distinct, double scale) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>((i * 7919) % distinct) * scale;
  return v;
}

// In "extremes" the middle pair is 0 and 5e-324; half of that smallest double rounds to 0.
std::vector<Case> Cases() {
  return {
      {"one_value", {4.5}},
      {"two_values", {3, 1}},
      {"odd", {5, 1, 4, 2, 3}},
      {"even", {8, 1, 4, 2, 3, 7}},
      {"duplicates", {2, 2, 2, 1, 2, 3, 2, 2}},
      {"all_equal_even", std::vector<double>(10, 1.38)},
      {"negatives", {-3.5, -1.25, -7, -0.5, -2}},
      {"across_zero_even", {-0.0, 0.0, -1e-300, 1e-300, -4, 4}},
      {"latitudes", {37.565, 37.5650001, 37.5649999, 37.565, -33.86, 51.5, 37.56500005}},
      {"extremes", {1e308, -1e308, 5e-324, -5e-324, 0, 1}},
      {"snr_like_even", Cycled(200000, 60, 1)},
      {"hdop_like_odd", Cycled(200001, 300, 0.01f)},
      {"random_even", Random(300000, 7, -1000, 1000)},
      {"random_odd", Random(300001, 11, 0, 1e-6)},
  };
}

class ExactMedianTest : public testing::TestWithParam<Case> {};

TEST_P(ExactMedianTest, EqualsTheMedianOfASortedCopy) {
  const std::vector<double>& v = GetParam().values;
  double expected = SortedMedian(v);
  // The callable may be run several times, so it has to give the same values on each pass.
  auto each = [&](auto visit) {
    for (double x : v) visit(x);
  };
  // Gathered at once, after a pass or two, and by histograms down to the last digit.
  for (size_t gather : {v.size(), size_t{1000}, size_t{0}})
    EXPECT_EQ(ExactMedian(each, v.size(), gather), expected) << "gathering " << gather;
  // k counts from 0 in sorted order: the smallest, one a third of the way up, and the largest.
  for (size_t k : {size_t{0}, v.size() / 3, v.size() - 1}) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(KthValue(each, v.size(), k, 0), sorted[k]) << "k " << k;
  }
}

// The values in a store that spills to the file, read for every pass.
TEST_P(ExactMedianTest, EqualsItOverASpilledStore) {
  const std::vector<double>& v = GetParam().values;
  auto spill = std::make_shared<Spill>(SpillLimits{4096, 4 * 4096});
  SpillStore<double> store(spill);
  for (double x : v) store.push_back(x);
  auto each = [&](auto visit) {
    for (double x : store) visit(x);
  };
  EXPECT_EQ(ExactMedian(each, store.size(), 500), SortedMedian(v));
  // 10000 doubles take 80000 bytes, far above the 16384 given as a limit; the small cases have ten
  // values at most and need not spill.
  if (v.size() > 10000) {
    EXPECT_GT(store.spilled_chunks(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, ExactMedianTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ExactMedianTest, NoValuesHaveNoMedian) {
  auto none = [](auto) {};
  EXPECT_TRUE(std::isnan(ExactMedian(none, 0)));
}

TEST(ExactMedianTest, TheOrderKeyKeepsTheOrder) {
  // Neighbours are compared with a strict less-than, so the list must stay strictly ascending.
  std::vector<double> v = {-INFINITY, -1e308, -2.5, -1e-300, 0.0, 1e-300, 2.5, 1e308, INFINITY};
  for (size_t i = 0; i + 1 < v.size(); ++i) EXPECT_LT(OrderKey(v[i]), OrderKey(v[i + 1])) << v[i];
  for (double x : v) EXPECT_EQ(FromOrderKey(OrderKey(x)), x);
  // The two zeros differ in their bits but compare equal, so they must share one key.
  EXPECT_EQ(OrderKey(-0.0), OrderKey(0.0));
}

}  // namespace
}  // namespace gpsreport
