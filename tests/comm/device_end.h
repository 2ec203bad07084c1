// The device's end of a test line (the master side of a pty): what the device sends and
// what it has received, with waits bounded to a few seconds; and COM3 on a fresh pty.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pty_pair.h"

namespace comm_test {

// Installs the COM opener and maps COM3 to a new pty, whose master plays the device.
std::unique_ptr<sim::gps::PtyPair> MapCom3ToNewPty();

class DeviceEnd {
 public:
  explicit DeviceEnd(int fd) : fd_(fd) {}

  // Sends every byte (fails the test when the line stays full).
  void Send(const std::string& bytes) const;
  // Collects what arrives until `count` bytes are there or a few seconds have passed.
  std::string Receive(size_t count) const;
  // Collects what arrives for `real_ms` milliseconds of real time.
  std::string ReceiveFor(int real_ms) const;
  // Collects what arrives until `done` holds for it or a few seconds have passed.
  std::string ReceiveUntil(const std::function<bool(const std::string&)>& done) const;

 private:
  int fd_;
};

}  // namespace comm_test
