/*
 * Turns COMMTIMEOUTS into deadlines for one read or write. The total deadline is fixed at the
 * start, while the interval deadline moves with each arrival.
 */
#include "read_timing.h"

#include <algorithm>

namespace plat::comm {
namespace {

Deadline total_deadline(DWORD multiplier, DWORD constant, DWORD size) {
  if (multiplier == 0 && constant == 0) return std::nullopt;
  // With multiplier 2, constant 50 and 100 bytes this gives 250 ms. Using double keeps large
  // products from wrapping.
  double ms = static_cast<double>(multiplier) * size + constant;
  return deadline_in(ms);
}

}  // namespace

ReadTiming::ReadTiming(const COMMTIMEOUTS& t, DWORD size) {
  bool interval_max = t.ReadIntervalTimeout == MAXDWORD;
  if (interval_max && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
    immediate_ = true;
    return;
  }
  if (interval_max && t.ReadTotalTimeoutMultiplier == MAXDWORD && t.ReadTotalTimeoutConstant != 0 &&
      t.ReadTotalTimeoutConstant != MAXDWORD) {
    first_byte_ = true;
    total_ = deadline_in(t.ReadTotalTimeoutConstant);
    return;
  }
  total_ = total_deadline(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, size);
  // MAXDWORD outside the two special cases means no interval timeout.
  if (!interval_max) interval_ms_ = t.ReadIntervalTimeout;
}

bool ReadTiming::ends_when_idle(DWORD total) const { return immediate_ || (first_byte_ && total > 0); }

void ReadTiming::bytes_arrived() {
  if (interval_ms_ > 0) interval_ = deadline_in(interval_ms_);
}

Deadline ReadTiming::next_deadline(DWORD total) const {
  // The interval counts only between bytes, so waiting for the first one is bound by the total
  // alone.
  if (total == 0 || !interval_) return total_;
  if (!total_) return interval_;
  return std::min(*total_, *interval_);
}

Deadline write_deadline(const COMMTIMEOUTS& t, DWORD size) {
  return total_deadline(t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, size);
}

}  // namespace plat::comm
