// A serial link on COM3 over a fresh pty, owned by a window on the test thread whose
// WM_SERIAL_RX handler takes the bytes out of the ring as the GPS test program does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ce_serial.h"
#include "device_end.h"
#include "pty_pair.h"
#include "temp_profile.h"

namespace serial_test {

class LinkTest : public ::testing::Test {
 protected:
  static constexpr double kSpeed = 20;

  void SetUp() override;
  void TearDown() override;

  // Opens COM<port> as both programs do (8 data bits, no parity, one stop bit).
  BOOL OpenLink(DWORD baud = 9600, int port = 3) { return link_->Open(port, baud, 0, 8, 0, 0); }
  comm_test::DeviceEnd Device() const { return comm_test::DeviceEnd(pty_->master()); }
  // Dispatches the owner's messages until `done` holds, or until nothing has arrived for a while.
  bool PumpUntil(const std::function<bool()>& done);
  // Dispatches what arrives for `real_ms` milliseconds.
  void PumpFor(int real_ms);
  // The line speed the host device holds.
  unsigned HostBaud() const;

  // The owner's record of WM_SERIAL_RX.
  int notifications_ = 0;
  WPARAM last_wparam_ = 0xFFFF;
  bool drain_ = true;   // take the bytes out of the ring on each notification
  std::string received_;

  testing_support::TempProfile profile_;
  std::unique_ptr<sim::gps::PtyPair> pty_;
  HWND owner_ = nullptr;
  CCeSerial* link_ = nullptr;
  size_t handles_before_ = 0;

 private:
  static LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnSerialRx(WPARAM wParam);
};

}  // namespace serial_test
