/*
 * Plays the device on the master side of a pty: writes bytes to the line and gathers what the port
 * sent back. Every gathering loop adds short polled reads to one string until its own condition or
 * a real-time deadline ends it, so a silent port gives a short result instead of a hang. COM3 must
 * be mapped to the pty before a test opens it.
 */
#include "device_end.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/sys/comm_ports.h"
#include "platform/sys/port_map.h"

namespace comm_test {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// Appends what is readable within `wait_ms`; false when nothing came.
bool ReadSome(int fd, int wait_ms, std::string& into) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return false;
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  // End of file and errors count as nothing received, so callers simply go on until their
  // deadline.
  if (n <= 0) return false;
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

std::unique_ptr<sim::gps::PtyPair> MapCom3ToNewPty() {
  plat::comm::install();
  std::string error;
  auto pty = sim::gps::PtyPair::open(&error);
  EXPECT_TRUE(pty) << error;
  // Without a pty nothing is mapped and null is returned, which the fixture's SetUp turns into a
  // failed test.
  if (pty) plat::ports::set(3, pty->slave_path());
  return pty;
}

void DeviceEnd::Send(const std::string& bytes) const {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    // EAGAIN means the line is full for now and EINTR that a signal came; both lead to the poll
    // and another try. ASSERT leaves only this function, so the calling test goes on.
    ASSERT_TRUE(n < 0 && (errno == EAGAIN || errno == EINTR)) << "device write failed";
    pollfd p{fd_, POLLOUT, 0};
    ASSERT_GT(poll(&p, 1, 5000), 0) << "the line stayed full";
  }
}

std::string DeviceEnd::Receive(size_t count) const {
  std::string got;
  auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (got.size() < count && std::chrono::steady_clock::now() < give_up) ReadSome(fd_, 100, got);
  // Can be longer than `count`, as one read takes up to 4096 bytes.
  return got;
}

std::string DeviceEnd::ReceiveUntil(const std::function<bool(const std::string&)>& done) const {
  std::string got;
  auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (!done(got) && std::chrono::steady_clock::now() < give_up) ReadSome(fd_, 100, got);
  return got;
}

std::string DeviceEnd::ReceiveFor(int real_ms) const {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
  while (std::chrono::steady_clock::now() < until) ReadSome(fd_, 10, got);
  return got;
}

}  // namespace comm_test
