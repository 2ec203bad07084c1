// FILETIME (100 ns since 1601, UTC) to and from host timespec values.
#pragma once

#include <ctime>

#include "platform/types.h"

namespace plat::fs {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kEpochDifference = 116444736000000000;  // 1601-01-01 to 1970-01-01

inline timespec to_timespec(const FILETIME& ft) {
  int64_t ticks = static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
  int64_t since = ticks - kEpochDifference;
  timespec ts;
  ts.tv_sec = since / kTicksPerSecond;
  int64_t rest = since % kTicksPerSecond;
  // Division rounds toward zero, but tv_nsec must not be negative. One tick before 1970 gives
  // since = -1: tv_sec 0 and rest -1 become tv_sec -1 and rest 9999999, or 999999900 ns.
  if (rest < 0) rest += kTicksPerSecond, --ts.tv_sec;
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

inline FILETIME to_filetime(const timespec& ts) {
  // Nanoseconds below a full 100 are dropped, so 250 ns becomes 2 ticks.
  int64_t ticks = ts.tv_sec * kTicksPerSecond + ts.tv_nsec / 100 + kEpochDifference;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
}

}  // namespace plat::fs
