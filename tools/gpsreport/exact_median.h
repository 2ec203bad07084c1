// Exact order statistics of values that are read, not held: `each(visit)` calls visit(double)
// for every value, the same values in every call. A few passes of 16-bit digit histograms over
// an order-preserving key of the double narrow the value down; once few enough values are
// left they are gathered and the rest is done in memory. The medians are those of a sorted
// copy: the middle value, or the mean of the two middle ones.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gpsreport {

// Values gathered into memory at most (a pass more is cheaper than a large copy).
constexpr size_t kMedianGather = 1 << 17;

// A key whose unsigned order is the order of the doubles; 0 and -0 are one value.
inline uint64_t OrderKey(double v) {
  if (v == 0) v = 0;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

inline double FromOrderKey(uint64_t key) {
  uint64_t bits = key >> 63 ? key & ~(uint64_t{1} << 63) : ~key;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The value at `k` (0-based) in the sorted order of the `count` values; NaN when k >= count.
template <typename Each>
double KthValue(Each each, size_t count, size_t k, size_t gather = kMedianGather) {
  if (k >= count) return NAN;
  constexpr int kDigitBits = 16;
  constexpr size_t kDigits = size_t{1} << kDigitBits;
  uint64_t prefix = 0;  // the digits fixed so far
  int fixed = 0;        // bits of them
  size_t left = count;  // values with that prefix
  auto matches = [&](uint64_t key) { return fixed == 0 || key >> (64 - fixed) == prefix; };
  std::vector<uint64_t> histogram, lowest, highest;
  while (fixed < 64) {
    if (left <= gather) {
      std::vector<uint64_t> keys;
      keys.reserve(left);
      each([&](double v) {
        uint64_t key = OrderKey(v);
        if (matches(key)) keys.push_back(key);
      });
      if (k >= keys.size()) return NAN;
      std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(k), keys.end());
      return FromOrderKey(keys[k]);
    }
    // Per digit the count and the lowest and highest key: a digit of one value ends it.
    histogram.assign(kDigits, 0);
    lowest.assign(kDigits, UINT64_MAX);
    highest.assign(kDigits, 0);
    int shift = 64 - fixed - kDigitBits;
    each([&](double v) {
      uint64_t key = OrderKey(v);
      if (!matches(key)) return;
      size_t d = (key >> shift) & (kDigits - 1);
      ++histogram[d];
      lowest[d] = std::min(lowest[d], key);
      highest[d] = std::max(highest[d], key);
    });
    size_t digit = 0;
    while (digit < kDigits && k >= histogram[digit]) k -= histogram[digit++];
    if (digit == kDigits) return NAN;
    if (lowest[digit] == highest[digit]) return FromOrderKey(lowest[digit]);
    left = histogram[digit];
    prefix = prefix << kDigitBits | digit;
    fixed += kDigitBits;
  }
  return FromOrderKey(prefix);
}

// The median of the `count` values; NaN without any.
template <typename Each>
double ExactMedian(Each each, size_t count, size_t gather = kMedianGather) {
  if (count == 0) return NAN;
  double upper = KthValue(each, count, count / 2, gather);
  return count % 2 ? upper : (KthValue(each, count, count / 2 - 1, gather) + upper) / 2;
}

}  // namespace gpsreport
