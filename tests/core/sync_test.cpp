/*
 * Checks threads, semaphores, mutexes, named objects and the platform clock through the handles,
 * wait results and last errors a caller sees. Tests that need a second thread start one with a
 * function that captures nothing, and get its findings back as its exit code or through the object
 * it releases. Names belong to a device profile, so the named-object tests set up a temporary one
 * first, and one of them starts a probe program to look at a name from another process. The last
 * error has to be read straight after a create call, since it alone tells a new object from an
 * existing one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "program_run.h"
#include "platform/core.h"
#include "platform/sys/clock.h"
#include "platform/sys/kernel_object.h"
#include "temp_profile.h"

namespace {

// The counter behind p must outlive the thread; the caller waits for the thread before its counter
// goes out of scope. The 7 is there to be found again as the exit code.
DWORD add_one(LPVOID p) {
  ++*static_cast<std::atomic<int>*>(p);
  return 7;
}

TEST(Threads, RunSignalAndKeepTheirExitCode) {
  std::atomic<int> counter{0};
  HANDLE t = CreateThread(nullptr, 0, add_one, &counter, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  // The handle stays valid after the thread has ended, until it is closed, so the exit code can
  // still be read.
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(counter, 1);
  EXPECT_TRUE(CloseHandle(t));
  // A closed handle value must be refused, not taken for a live object.
  EXPECT_FALSE(CloseHandle(t));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Threads, LastErrorIsPerThread) {
  SetLastError(1234);
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
    SetLastError(5);
    return GetLastError();
  }, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  EXPECT_EQ(code, 5u);
  // The wait, the exit-code query and the close have run since 1234 was set, so this also shows
  // that they leave the last error alone when they succeed.
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST(Semaphore, CountsAndTimesOut) {
  // The count starts at 1, drops to 0 with the first wait, stays 0 through the time-out and is
  // back at its maximum of 1 after the release.
  HANDLE s = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  DWORD start = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(s, 50), WAIT_TIMEOUT);
  // Unsigned subtraction gives the right difference even if the tick count wraps between the
  // readings. The bound is 45, not 50, to allow for coarse ticks.
  EXPECT_GE(GetTickCount() - start, 45u);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));  // above its maximum
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  CloseHandle(s);
}

TEST(Semaphore, ReleaseFromAnotherThreadWakesTheWaiter) {
  // Static, because a lambda used as a thread function cannot capture a local handle.
  static HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
    Sleep(20);
    ReleaseSemaphore(s, 1, nullptr);
    return 0;
  }, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 5000), WAIT_OBJECT_0);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  CloseHandle(s);
}

TEST(Mutex, RecursiveForItsOwnerExclusiveForOthers) {
  // TRUE makes this thread the owner at once. The wait below adds a second level of ownership, so
  // two releases succeed and the third is refused.
  static HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owner again
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
    return WaitForSingleObject(m, 20);
  }, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  EXPECT_EQ(code, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(NamedObjects, SecondOpenerInTheProcessSeesTheFirst) {
  // The profile must be in place before the first name is created.
  testing_support::TempProfile profile;
  HANDLE first = CreateMutexW(nullptr, FALSE, u"TALVEN UPGRADER");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, FALSE, u"TALVEN UPGRADER");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(first, second);
  CloseHandle(first);
  CloseHandle(second);
  HANDLE again = CreateMutexW(nullptr, FALSE, u"TALVEN UPGRADER");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // the name died with its last handle
  CloseHandle(again);
}

TEST(NamedObjects, ANamedSemaphoreIsSharedCount) {
  testing_support::TempProfile profile;
  HANDLE a = CreateSemaphoreW(nullptr, 1, 1, u"READ_SEM");
  HANDLE b = CreateSemaphoreW(nullptr, 1, 1, u"READ_SEM");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  // The single count was taken through a, so b finds none. Opening b with an initial count of 1
  // did not add to it.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  CloseHandle(a);
  CloseHandle(b);
}

// A second process on the same profile sees the name; on another profile it does not.
int probe(const std::filesystem::path& profile_dir) {
  // The object name holds spaces, hence the single quotes; neither argument may contain a single
  // quote itself. The probe's own failure status, 2, matches neither value the test expects.
  std::string cmd = std::string(NAMED_OBJECT_PROBE) + " '" + profile_dir.string() + "' 'GPS TEST PROGRAM'";
  return testing_support::RunProgram(cmd).status;
}

TEST(NamedObjects, SharedAcrossProcessesOfOneProfile) {
  testing_support::TempProfile profile;
  testing_support::TempDir other;
  HANDLE mine = CreateMutexW(nullptr, FALSE, u"GPS TEST PROGRAM");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(probe(profile.root()), 1) << "the second process must see ERROR_ALREADY_EXISTS";
  // The mutex is still open here, so a 0 comes from the other profile and not from a freed name.
  EXPECT_EQ(probe(other.path() / "device"), 0);
  CloseHandle(mine);
  EXPECT_EQ(probe(profile.root()), 0) << "closed names are free again";
}

TEST(Clock, SpeedFactorScalesSleepAndTicks) {
  using Real = plat::clock::RealClock;
  constexpr double kSpeed = 50;
  plat::clock::set_speed(kSpeed);
  // Each tick count is bracketed by two readings of real time, so the check holds however
  // long the thread waits between the readings.
  Real::time_point before_start = Real::now();
  DWORD start = GetTickCount();
  Real::time_point after_start = Real::now();
  // At 50 times the speed this takes about 20 ms of real time.
  Sleep(1000);
  Real::time_point before_end = Real::now();
  DWORD elapsed = GetTickCount() - start;
  Real::time_point after_end = Real::now();
  // The speed holds for the whole process, so it goes back to 1 before the checks.
  plat::clock::set_speed(1);
  auto ms = [](Real::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  EXPECT_GE(elapsed, 1000u) << "Sleep waits at least its platform time";
  // The inner pair of readings gives the shortest real time the ticks can cover and the outer pair
  // the longest. If the inner pair is 20 ms apart, at least 50 * 20 = 1000 ticks must have passed;
  // the 1 allows for ticks being whole numbers.
  EXPECT_GE(elapsed + 1, kSpeed * ms(before_end - after_start)) << "platform time runs 50 times as fast";
  EXPECT_LE(elapsed, kSpeed * ms(after_end - before_start) + 1);
}

TEST(Handles, InvalidHandlesAreRefused) {
  EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(nullptr));
}

}  // namespace
