#include "board_line.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/sys/clock.h"

namespace sim::gps {
namespace {

constexpr double kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr double kChunkMs = 10;      // bytes handed to the line at a time, in line time
constexpr double kMinChunkRealMs = 1;  // ... and at least this much real time when the clock runs fast
constexpr size_t kReadSize = 512;
constexpr size_t kCompactAt = 4096;

double now_ms() { return static_cast<double>(plat::clock::now_ms()); }

timespec time_left(plat::clock::RealClock::time_point deadline) {
  auto left = deadline - plat::clock::RealClock::now();
  if (left < plat::clock::RealClock::duration::zero()) left = plat::clock::RealClock::duration::zero();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

BoardLine::BoardLine(int fd, unsigned baud, Receiver receiver)
    : fd_(fd),
      stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      byte_ms_(1000.0 * kBitsPerByte / (baud ? baud : 9600)),
      chunk_(std::max<size_t>(1, static_cast<size_t>(kChunkMs / byte_ms_))),
      receiver_(std::move(receiver)) {}

BoardLine::~BoardLine() {
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void BoardLine::queue(std::string_view bytes) {
  if (idle() || sent_ > kCompactAt) {
    pending_.erase(0, sent_);
    sent_ = 0;
  }
  pending_.append(bytes);
}

void BoardLine::stop() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
}

double BoardLine::send_due(double now) {
  if (idle() || now < free_at_ms_) return free_at_ms_;
  size_t chunk = std::max(chunk_, static_cast<size_t>(plat::clock::speed() * kMinChunkRealMs / byte_ms_));
  size_t n = std::min(chunk, pending_.size() - sent_);
  ssize_t written = ::write(fd_, pending_.data() + sent_, n);
  if (written > 0) {
    bytes_sent_ += static_cast<uint64_t>(written);
    bytes_dropped_ += n - static_cast<size_t>(written);
  } else if (written < 0 && errno != EINTR) {
    bytes_dropped_ += n;
  } else {
    return now;  // interrupted: try again at once
  }
  sent_ += n;
  free_at_ms_ = std::max(free_at_ms_, now) + n * byte_ms_;
  return free_at_ms_;
}

bool BoardLine::wait(double wake_ms) {
  auto deadline = plat::clock::deadline_after(wake_ms - now_ms());
  for (;;) {
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {fd_, POLLIN, 0}};
    timespec limit = time_left(deadline);
    int n = ppoll(fds, listening_ ? 2 : 1, &limit, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    if (fds[0].revents) return false;
    char buffer[kReadSize];
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      if (receiver_) receiver_(std::string_view(buffer, static_cast<size_t>(got)));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      listening_ = false;  // the far end is gone: keep sending into the void, stop listening
    }
  }
}

bool BoardLine::run_until(double until_ms) {
  for (;;) {
    double now = now_ms();
    double free_at = send_due(now);
    if (now >= until_ms) return true;
    double wake = idle() ? until_ms : std::min(until_ms, free_at);
    if (!wait(wake)) return false;
  }
}

bool BoardLine::drain() {
  while (!idle()) {
    double now = now_ms();
    double free_at = send_due(now);
    if (!idle() && !wait(free_at)) return false;
  }
  return true;
}

}  // namespace sim::gps
