// A COM3 on a fresh pty for each test: the test plays the device on the master side.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device_end.h"
#include "platform/windows.h"
#include "pty_pair.h"

namespace comm_test {

class CommTest : public ::testing::Test {
 protected:
  // Platform time runs this much faster, so the seconds of the time-outs pass in milliseconds.
  static constexpr double kSpeed = 20;

  void SetUp() override;
  void TearDown() override;

  // CreateFileW as the serial link opens its port.
  static HANDLE OpenPort(const WCHAR* name = u"COM3:");
  // Opens COM3 and keeps the handle for the test; TearDown closes it.
  HANDLE Open();
  static void SetTimeouts(HANDLE port, DWORD interval, DWORD multiplier, DWORD constant);

  // The device sends `bytes` on the line.
  void DeviceSends(const std::string& bytes) { DeviceEnd(pty_->master()).Send(bytes); }
  // What the device received, waiting (a few seconds at most) until `count` bytes are there.
  std::string DeviceReceives(size_t count) { return DeviceEnd(pty_->master()).Receive(count); }
  // Waits (a few seconds at most) until the port has at least `count` bytes queued.
  static DWORD WaitQueued(HANDLE port, DWORD count);

  std::unique_ptr<sim::gps::PtyPair> pty_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
  size_t handles_before_ = 0;
};

}  // namespace comm_test
