// Waiting for received characters, and the wake-ups that end a wait: a mask change, a purge,
// closing the handle.
#include <chrono>
#include <future>
#include <thread>

#include "comm_fixture.h"
#include "platform/sys/clock.h"
#include "platform/sys/comm_ports.h"

namespace comm_test {
namespace {

using CommEventsTest = CommTest;

// Serves waits and reads alike: for a wait `mask` is the event mask, for a read it is the byte
// count. `error` is 0 on success.
struct WaitResult {
  BOOL ok;
  DWORD mask;
  DWORD error;
};

// Waits (real time, as a guard against a hang) until `count` threads are blocked on the port.
bool Blocked(HANDLE port, int count) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Blocked reads count as well as blocked waits: one WaitCommEvent and one ReadFile on the same
  // port make 2.
  while (plat::comm::waiting_calls(port) < count) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The last error belongs to the thread that made the call, so it is fetched inside the task. The
// future's destructor blocks until the task ends, so a test must end the wait it starts.
std::future<WaitResult> WaitInBackground(HANDLE port) {
  return std::async(std::launch::async, [port] {
    // Starts as a value no test expects, so a mask of 0 shows that the call wrote it.
    DWORD mask = 0xDEAD;
    BOOL ok = WaitCommEvent(port, &mask, nullptr);
    return WaitResult{ok, mask, ok ? 0 : GetLastError()};
  });
}

TEST_F(CommEventsTest, ArrivingCharactersEndTheWait) {
  HANDLE port = Open();
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  auto waiting = WaitInBackground(port);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Nobody reads this byte, so it is still queued when the second wait below starts.
  DeviceSends("$");
  WaitResult r = waiting.get();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.mask, EV_RXCHAR);

  // Characters already waiting end the next wait at once.
  r = WaitInBackground(port).get();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.mask, EV_RXCHAR);
}

TEST_F(CommEventsTest, MaskChangeWakesTheWaiterWithNoEvent) {
  HANDLE port = Open();
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  auto waiting = WaitInBackground(port);
  // The waiter must be blocked before the mask is cleared. A wait that starts with mask 0 fails
  // with ERROR_INVALID_PARAMETER, as the second half shows, instead of waking with TRUE.
  ASSERT_TRUE(Blocked(port, 1));
  ASSERT_TRUE(SetCommMask(port, 0));
  WaitResult r = waiting.get();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.mask, 0u);

  // With the mask cleared there is nothing to wait for: the call fails at once.
  r = WaitInBackground(port).get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.mask, 0u);
  EXPECT_EQ(r.error, ERROR_INVALID_PARAMETER);
}

TEST_F(CommEventsTest, WaitWithoutRxCharSeesNoCharacters) {
  HANDLE port = Open();
  ASSERT_TRUE(SetCommMask(port, EV_TXEMPTY));
  auto waiting = WaitInBackground(port);
  DeviceSends("abc");
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // The new mask would match the queued "abc", yet the pending wait reports 0: a mask change ends
  // it without an event.
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  EXPECT_EQ(waiting.get().mask, 0u);
}

TEST_F(CommEventsTest, ClosingTheHandleEndsWaitsAndReadsOfOtherThreads) {
  // OpenPort, not Open: the test closes this handle itself, and TearDown would close one kept in
  // port_ again.
  HANDLE port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  SetTimeouts(port, 0, 0, 0);  // reads without any time-out
  auto waiting = WaitInBackground(port);
  auto reading = std::async(std::launch::async, [port] {
    char b[8];
    DWORD got = 0;
    BOOL ok = ReadFile(port, b, sizeof b, &got, nullptr);
    return WaitResult{ok, got, ok ? 0 : GetLastError()};
  });
  ASSERT_TRUE(Blocked(port, 2));
  ASSERT_TRUE(CloseHandle(port));

  WaitResult w = waiting.get();
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, ERROR_INVALID_HANDLE);
  WaitResult r = reading.get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.mask, 0u);
  // The device is free again right away.
  Open();
}

TEST_F(CommEventsTest, PurgeAbortEndsABlockedRead) {
  HANDLE port = Open();
  SetTimeouts(port, 0, 0, 0);
  DeviceSends("ab");
  // Both bytes are queued before the read starts, so it takes 2 of the 8 it asks for and then
  // blocks with no time-out to end it.
  ASSERT_EQ(WaitQueued(port, 2), 2u);
  auto reading = std::async(std::launch::async, [port] {
    char b[8];
    DWORD got = 0;
    BOOL ok = ReadFile(port, b, sizeof b, &got, nullptr);
    return WaitResult{ok, got, ok ? 0 : GetLastError()};
  });
  ASSERT_TRUE(Blocked(port, 1)) << "the reader took both bytes and waits for more";
  // The abort ends a read that is already pending, hence the check above. Issued earlier it would
  // find no read, and reading.get() would hang.
  ASSERT_TRUE(PurgeComm(port, PURGE_RXABORT));
  WaitResult r = reading.get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(r.mask, 2u);  // the bytes read before the abort are reported
}

TEST_F(CommEventsTest, WriteRunsWhileAnotherThreadWaits) {
  HANDLE port = Open();
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  auto waiting = WaitInBackground(port);
  DWORD written = 0;
  // The write has to finish while the wait is still pending on the same handle; a lock held across
  // the wait would stall it.
  ASSERT_TRUE(WriteFile(port, "$KXMT,0*4F\r\n", 12, &written, nullptr));
  EXPECT_EQ(DeviceReceives(12), "$KXMT,0*4F\r\n");
  DeviceSends("x");
  EXPECT_EQ(waiting.get().mask, EV_RXCHAR);
}

TEST_F(CommEventsTest, AWaitOnALineThatHungUpEndsWithTheMaskChange) {
  HANDLE port = Open();
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  // Destroying the pty hangs up the line. DeviceSends uses pty_, so it can't be called after this.
  pty_.reset();
  auto waiting = WaitInBackground(port);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  ASSERT_TRUE(SetCommMask(port, 0));
  WaitResult r = waiting.get();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.mask, 0u);
}

}  // namespace
}  // namespace comm_test
