/*
 * Paces queued bytes out to a descriptor while passing on what arrives. queue appends to pending_;
 * run_until and drain then alternate between send_due, which writes a piece once its time on the
 * line has passed and tells when to act next, and wait, which sleeps until then, feeds the
 * receiver and notices a stop. The position in pending_ and the piece under way carry over between
 * calls with no lock, so everything except stop belongs to one thread.
 */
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
// The line is handed whole sentences, each once the line has carried its last byte; when the
// clock runs fast, as many sentences as fill at least this much real time.
constexpr double kMinPieceRealMs = 1;
constexpr size_t kReadSize = 512;
constexpr size_t kCompactAt = 4096;

double now_ms() { return static_cast<double>(plat::clock::now_ms()); }

// A deadline already past becomes zero, because ppoll rejects a negative timeout. 1.5 s splits
// into 1 s and 500000000 ns.
timespec time_left(plat::clock::RealClock::time_point deadline) {
  auto left = deadline - plat::clock::RealClock::now();
  if (left < plat::clock::RealClock::duration::zero()) left = plat::clock::RealClock::duration::zero();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

// A baud of 0 counts as 9600, which gives 10000 / 9600, about 1.04 ms a byte.
BoardLine::BoardLine(int fd, unsigned baud, Receiver receiver)
    : fd_(fd),
      stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      byte_ms_(1000.0 * kBitsPerByte / (baud ? baud : 9600)),
      receiver_(std::move(receiver)) {}

BoardLine::~BoardLine() {
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void BoardLine::queue(std::string_view bytes) {
  // Erasing shifts the remaining bytes, so it waits until all are sent or over 4096 are spent.
  // piece_ stays valid, as it counts from sent_.
  if (idle() || sent_ > kCompactAt) {
    pending_.erase(0, sent_);
    sent_ = 0;
  }
  pending_.append(bytes);
}

// The eventfd is never read back, so it stays readable and later waits end at once too.
void BoardLine::stop() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
}

// At 9600 baud and speed 100, least is 96 bytes, so two 60-byte sentences go as one piece of 120.
// At speed 1 it is 1, hence one sentence. Without a newline, all pending bytes go.
size_t BoardLine::next_piece() const {
  const size_t least =
      std::max<size_t>(1, static_cast<size_t>(plat::clock::speed() * kMinPieceRealMs / byte_ms_));
  size_t end = sent_;
  do {
    size_t newline = pending_.find('\n', end);
    end = newline == std::string::npos ? pending_.size() : newline + 1;
  } while (end - sent_ < least && end < pending_.size());
  return end - sent_;
}

double BoardLine::send_due(double now) {
  while (!idle()) {
    if (piece_ == 0) {  // the line starts carrying the next piece
      piece_ = next_piece();
      // Starts no earlier than now, so time spent idle earns no burst later.
      piece_done_ms_ = std::max(free_at_ms_, now) + static_cast<double>(piece_) * byte_ms_;
    }
    if (now < piece_done_ms_) return piece_done_ms_;
    ssize_t written = ::write(fd_, pending_.data() + sent_, piece_);
    if (written > 0) {
      bytes_sent_ += static_cast<uint64_t>(written);
      // The part of a short write that did not fit is dropped, not retried, which keeps the pace.
      bytes_dropped_ += piece_ - static_cast<size_t>(written);
    } else if (written < 0 && errno != EINTR) {
      bytes_dropped_ += piece_;
    } else {
      return now;  // interrupted: try again at once
    }
    sent_ += piece_;
    piece_ = 0;
    free_at_ms_ = piece_done_ms_;
  }
  return free_at_ms_;
}

bool BoardLine::wait(double wake_ms) {
  // Fixed once, so input and interrupts cannot prolong the wait.
  auto deadline = plat::clock::deadline_after(wake_ms - now_ms());
  for (;;) {
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {fd_, POLLIN, 0}};
    timespec limit = time_left(deadline);
    int n = ppoll(fds, listening_ ? 2 : 1, &limit, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    // Stop is tested before input, so steady traffic cannot hold it off.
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
    // Sends before testing the end time, so a piece due exactly at until_ms still leaves. An
    // unfinished piece continues in the next call.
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
    // send_due may have just emptied the queue; then there is nothing left to wait for.
    if (!idle() && !wait(free_at)) return false;
  }
  return true;
}

}  // namespace sim::gps
