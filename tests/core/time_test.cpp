/*
 * Checks the conversion of calendar dates to 64-bit FILETIME counts and back, the refusal of
 * impossible dates, and the step between local time and UTC. The counts are joined into single
 * numbers for comparison. The zone test changes the TZ variable of the whole process and removes
 * it at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core.h"

namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t ticks(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }

// Counts are steps of 100 ns since the start of 1601, so the first case is 0. The third field of a
// SYSTEMTIME is the weekday, with Sunday as 0: {1970, 1, 4, 1} is Thursday, 1 January.
TEST(FileTime, KnownInstants) {
  struct Case {
    SYSTEMTIME st;
    uint64_t ticks;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{1980, 1, 2, 1, 0, 0, 0, 0}, 119600064000000000ull},
      {{2024, 2, 4, 29, 12, 34, 56, 789}, 133536836967890000ull},
  };
  for (const auto& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(ticks(ft), c.ticks) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek) << c.st.wYear;
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
  }
}

TEST(FileTime, InvalidDatesAreRefused) {
  SYSTEMTIME feb30{2023, 2, 0, 30, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_FALSE(SystemTimeToFileTime(&feb30, &ft));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The weekday 0 is wrong for this Thursday, yet the date is accepted: the weekday is not checked
  // on the way in.
  SYSTEMTIME leap{2024, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
}

TEST(FileTime, LocalToUtcFollowsTheZone) {
  // The sign in TZ is reversed: KST-9 is nine hours ahead of UTC, so 09:00 local is 00:00 UTC. The
  // C library takes up the change with tzset.
  setenv("TZ", "KST-9", 1);
  tzset();
  SYSTEMTIME local{2024, 6, 0, 1, 9, 0, 0, 0};
  FILETIME lft, utc;
  SystemTimeToFileTime(&local, &lft);
  ASSERT_TRUE(LocalFileTimeToFileTime(&lft, &utc));
  SYSTEMTIME st;
  FileTimeToSystemTime(&utc, &st);
  EXPECT_EQ(st.wHour, 0);
  FILETIME round;
  FileTimeToLocalFileTime(&utc, &round);
  EXPECT_EQ(ticks(round), ticks(lft));
  unsetenv("TZ");
  tzset();
}

TEST(LocalTime, IsAPlausibleDate) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_GE(st.wYear, 2024);
  EXPECT_GE(st.wMonth, 1);
  EXPECT_LE(st.wMonth, 12);
}

}  // namespace
