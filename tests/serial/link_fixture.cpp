/*
 * Builds the link, its owner window and its pty for each test, and takes them down in an order
 * that lets leaked handles be counted. A WM_SERIAL_RX posted to the owner waits in the queue until
 * PumpUntil or PumpFor dispatches it. OwnerProc then finds the fixture through the window's user
 * data, and OnSerialRx moves the ring's bytes to received_. The record therefore changes only
 * while a test pumps, so a test has to pump before it checks the record.
 */
#include "link_fixture.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/sys/clock.h"
#include "platform/sys/gui.h"
#include "platform/sys/kernel_object.h"
#include "platform/sys/port_map.h"

namespace serial_test {
namespace {

constexpr WCHAR kOwnerClass[] = u"SerialLinkTestOwner";
// A guard against a hang only: waits end as soon as what they wait for holds.
constexpr auto kPatience = std::chrono::seconds(30);

struct SpeedCode {
  speed_t code;
  unsigned baud;
};
// termios speed codes need not equal the baud rate, so HostBaud translates them here and returns 0
// for a speed not listed.
constexpr SpeedCode kSpeeds[] = {{B9600, 9600}, {B19200, 19200}, {B115200, 115200}};

}  // namespace

void LinkTest::SetUp() {
  pty_ = comm_test::MapCom3ToNewPty();
  ASSERT_TRUE(pty_);
  plat::clock::set_speed(kSpeed);

  WNDCLASSW wc = {};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = kOwnerClass;
  RegisterClassW(&wc);
  owner_ = CreateWindowExW(0, kOwnerClass, u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner_);
  SetWindowLongW(owner_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Counted after the window exists and before the link does, so that any difference later is the
  // link's own.
  handles_before_ = plat::handles::count();
  link_ = new CCeSerial(owner_);
}

void LinkTest::TearDown() {
  // The link goes before its window, because a running reader posts to that window.
  if (link_->IsOpen()) link_->Close();
  delete link_;
  EXPECT_EQ(plat::handles::count(), handles_before_) << "the link left a handle open";
  DestroyWindow(owner_);
  plat::gui::reset();
  SetSerialProfile(kGpsprobeSerialProfile);
  plat::ports::clear();
  plat::clock::reset();
}

LRESULT LinkTest::OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages sent while the window is being created arrive before the user data is set, so the
  // pointer may still be null.
  auto* test = reinterpret_cast<LinkTest*>(GetWindowLongW(window, GWL_USERDATA));
  if (test && message == WM_SERIAL_RX) {
    test->OnSerialRx(wParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void LinkTest::OnSerialRx(WPARAM wParam) {
  ++notifications_;
  last_wparam_ = wParam;
  // The notice is counted even when the bytes stay in the ring, which lets a test play an owner
  // that falls behind.
  if (!drain_ || !link_->IsOpen()) return;
  BYTE buffer[4096];
  CCeRingBuffer* ring = link_->GetRingBuffer();
  LONG n = ring->Get(buffer, ring->GetCount());
  received_.append(reinterpret_cast<const char*>(buffer), n);
}

bool LinkTest::PumpUntil(const std::function<bool()>& done) {
  // A loaded machine slows the line down but does not stop it: give up only when nothing has
  // arrived for kPatience.
  auto give_up = std::chrono::steady_clock::now() + kPatience;
  size_t seen = received_.size();
  int told = notifications_;
  MSG msg;
  while (!done()) {
    // Either a new byte or a bare notice restarts the patience.
    if (received_.size() != seen || notifications_ != told) {
      seen = received_.size();
      told = notifications_;
      give_up = std::chrono::steady_clock::now() + kPatience;
    }
    if (std::chrono::steady_clock::now() > give_up) return false;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void LinkTest::PumpFor(int real_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
  PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
}

unsigned LinkTest::HostBaud() const {
  // The speed belongs to the line and not to a descriptor, so a second one sees what the link has
  // set.
  int fd = ::open(pty_->slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  termios t{};
  tcgetattr(fd, &t);
  ::close(fd);
  for (const SpeedCode& s : kSpeeds)
    if (cfgetospeed(&t) == s.code) return s.baud;
  return 0;
}

}  // namespace serial_test
