// Wall-clock time and FILETIME / SYSTEMTIME conversions.
#include <ctime>

#include <sys/time.h>

#include "platform/core.h"

namespace {

// Reads the host clock and converts between calendar fields, UTC FILETIME counts and local ones.
// Calendar work goes through a day number relative to 1970-01-01, which is scaled to ticks and
// shifted by kEpochDifference to the 1601 origin; the way back undoes those steps in reverse.
// Local conversions add or take off the offset the C library reports for an instant. The BOOL
// functions report bad arguments through SetLastError and FALSE, while the two clock readers need
// a valid pointer.
constexpr int64_t kTicksPerSecond = 10'000'000;           // FILETIME counts 100 ns
constexpr int64_t kTicksPerMs = 10'000;
constexpr int64_t kEpochDifference = 116444736000000000;  // 1601-01-01 to 1970-01-01

// Counts days from 1970-01-01 in the Gregorian calendar. The year is taken to start in March, so
// the leap day falls last and cannot shift the months before it; 400-year eras of 146097 days
// repeat exactly. For 2000-03-01 the era is 5 and doe is 0, giving 730485 - 719468 = 11017.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Rounds toward minus infinity; plain division would put a negative z into era 0 with a negative
  // doe.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. On the era's last day, doe 146096, this is
  // (146096 - 100 + 4 - 1) / 365 = 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool is_leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

int64_t filetime_ticks(const FILETIME* ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime);
}

void set_ticks(FILETIME* ft, int64_t ticks) {
  ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
  ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
}

void fill_system_time(SYSTEMTIME* st, const struct tm& tm, long usec) {
  st->wYear = static_cast<WORD>(tm.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st->wDay = static_cast<WORD>(tm.tm_mday);
  st->wHour = static_cast<WORD>(tm.tm_hour);
  st->wMinute = static_cast<WORD>(tm.tm_min);
  st->wSecond = static_cast<WORD>(tm.tm_sec);
  st->wMilliseconds = static_cast<WORD>(usec / 1000);
}

// Seconds that local time is ahead of UTC at the given UTC instant.
int64_t local_offset_at(time_t utc) {
  struct tm local;
  localtime_r(&utc, &local);
  return local.tm_gmtoff;
}

}  // namespace

void GetLocalTime(SYSTEMTIME* time) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm;
  localtime_r(&tv.tv_sec, &tm);
  fill_system_time(time, tm, tv.tv_usec);
}

void GetSystemTime(SYSTEMTIME* time) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm;
  gmtime_r(&tv.tv_sec, &tm);
  fill_system_time(time, tm, tv.tv_usec);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  // The month is checked before days_in_month uses it as an index. wDayOfWeek is ignored, and the
  // upper year limit keeps the tick count inside int64_t.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > days_in_month(st->wYear, st->wMonth) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = days_from_civil(st->wYear, st->wMonth, st->wDay);
  int64_t seconds = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
  set_ticks(ft, seconds * kTicksPerSecond + st->wMilliseconds * kTicksPerMs + kEpochDifference);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ticks = filetime_ticks(ft);
  if (ticks < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t since_epoch = ticks - kEpochDifference;
  int64_t seconds = since_epoch / kTicksPerSecond;
  int64_t rest = since_epoch % kTicksPerSecond;
  // Division truncates toward zero, so times before 1970 need a borrow: one tick before the epoch
  // gives rest 9999999 and seconds -1, then sod 86399 and days -1, which is 23:59:59.999 on
  // 1969-12-31.
  if (rest < 0) rest += kTicksPerSecond, --seconds;
  int64_t days = seconds / 86400;
  int64_t sod = seconds % 86400;
  if (sod < 0) sod += 86400, --days;
  int y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st->wHour = static_cast<WORD>(sod / 3600);
  st->wMinute = static_cast<WORD>(sod / 60 % 60);
  st->wSecond = static_cast<WORD>(sod % 60);
  st->wMilliseconds = static_cast<WORD>(rest / kTicksPerMs);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (!local || !utc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ticks = filetime_ticks(local);
  // The offset that applies at the local instant: look it up at the guess, then refine.
  time_t guess = static_cast<time_t>((ticks - kEpochDifference) / kTicksPerSecond);
  // The guess reads local time as if it were UTC. At UTC+1, local 12:00 is first looked up at
  // 12:00 UTC, the offset is then read again at 11:00 UTC, and 11:00 is stored.
  int64_t offset = local_offset_at(guess - local_offset_at(guess));
  set_ticks(utc, ticks - offset * kTicksPerSecond);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!local || !utc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ticks = filetime_ticks(utc);
  time_t t = static_cast<time_t>((ticks - kEpochDifference) / kTicksPerSecond);
  set_ticks(local, ticks + local_offset_at(t) * kTicksPerSecond);
  return TRUE;
}
