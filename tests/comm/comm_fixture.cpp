/*
 * Gives a test a COM3 backed by a new pty and a faster platform clock, then checks that the test
 * left no handle open. The port is mapped before anything opens it, and the handle count taken at
 * the start is compared only after the kept handle is closed. Bounded waits use real time, so the
 * clock speed doesn't shorten them.
 */
#include "comm_fixture.h"

#include <chrono>
#include <thread>

#include "platform/sys/clock.h"
#include "platform/sys/kernel_object.h"
#include "platform/sys/port_map.h"

namespace comm_test {
namespace {

// A guard against a hang only: waits end as soon as what they wait for holds.
constexpr auto kPatience = std::chrono::seconds(30);

}  // namespace

void CommTest::SetUp() {
  pty_ = MapCom3ToNewPty();
  ASSERT_TRUE(pty_);
  plat::clock::set_speed(kSpeed);
  handles_before_ = plat::handles::count();
}

void CommTest::TearDown() {
  if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
  EXPECT_EQ(plat::handles::count(), handles_before_) << "a handle was left open";
  plat::ports::clear();
  plat::clock::reset();
}

HANDLE CommTest::OpenPort(const WCHAR* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

HANDLE CommTest::Open() {
  // Only the latest handle is kept: after a second call the first must be closed by the test, or
  // TearDown counts it as left open.
  port_ = OpenPort();
  EXPECT_NE(port_, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  return port_;
}

void CommTest::SetTimeouts(HANDLE port, DWORD interval, DWORD multiplier, DWORD constant) {
  // The two write time-outs are 0, so writes have no limit.
  COMMTIMEOUTS t{interval, multiplier, constant, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port, &t));
}

DWORD CommTest::WaitQueued(HANDLE port, DWORD count) {
  auto give_up = std::chrono::steady_clock::now() + kPatience;
  COMSTAT stat{};
  DWORD errors = 0;
  while (std::chrono::steady_clock::now() < give_up) {
    if (!ClearCommError(port, &errors, &stat)) return 0;
    if (stat.cbInQue >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // May be more than `count`, or less once patience has run out, so callers compare the result.
  return stat.cbInQue;
}

}  // namespace comm_test
