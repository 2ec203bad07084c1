/*
 * Wraps a descriptor the caller owns, either a pty master or a serial device, and adds an eventfd
 * through which another thread can end a wait. Whether speed_fd_ is open tells the two kinds
 * apart: with it the far speed is read from the slave, without it the PMC's own speed stands for
 * both ends. Once the line hangs up or fails on a read, listening_ stays false and wait() heeds
 * only the deadline and the stop.
 */
#include "pmc_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace sim::pmc {
namespace {

struct Rate {
  unsigned baud;
  speed_t code;
};
constexpr Rate kRates[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
                           {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200},
                           {230400, B230400}, {460800, B460800}, {921600, B921600}};

unsigned baud_of(speed_t code) {
  for (const Rate& r : kRates)
    if (r.code == code) return r.baud;
  return 0;
}

speed_t code_of(unsigned baud) {
  for (const Rate& r : kRates)
    if (r.baud == baud) return r.code;
  return B0;
}

// A past deadline becomes zero, since ppoll refuses a negative time. 2.5 seconds left gives 2 s
// and 500000000 ns.
timespec time_left(plat::clock::RealClock::time_point deadline) {
  auto left = deadline - plat::clock::RealClock::now();
  if (left < plat::clock::RealClock::duration::zero()) left = plat::clock::RealClock::duration::zero();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

std::unique_ptr<PmcLine> PmcLine::on_pty(int master, const std::string& slave_path, std::string* error) {
  // Keeping the slave open also stops the master from seeing a hang-up when the program closes its
  // own end. O_NOCTTY keeps the pty from becoming the controlling terminal.
  int speed_fd = ::open(slave_path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (speed_fd < 0) {
    if (error) *error = slave_path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<PmcLine>(new PmcLine(master, speed_fd));
}

std::unique_ptr<PmcLine> PmcLine::on_device(int fd) { return std::unique_ptr<PmcLine>(new PmcLine(fd, -1)); }

PmcLine::PmcLine(int fd, int speed_fd)
    : fd_(fd), speed_fd_(speed_fd), stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PmcLine::~PmcLine() {
  if (speed_fd_ >= 0) ::close(speed_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

// The event is not read back anywhere in this class, so it stays readable and later waits stop as
// well.
void PmcLine::stop() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
}

PmcLine::Wake PmcLine::wait(plat::clock::RealClock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {fd_, POLLIN, 0}};
    timespec limit = time_left(deadline);
    // After a hang-up the line is left out of the poll: poll reports a hang-up on each call, and
    // the loop would spin.
    int n = ppoll(fds, listening_ ? 2 : 1, &limit, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Wake::kTimeout;
    if (fds[0].revents) return Wake::kStopped;
    if (fds[1].revents & POLLIN) return Wake::kInput;
    // Hung up with nothing to read: the far end is gone for good.
    listening_ = false;
  }
}

size_t PmcLine::read(uint8_t* buffer, size_t capacity) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, capacity);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || errno != EAGAIN) listening_ = false;
    return 0;
  }
}

void PmcLine::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

unsigned PmcLine::far_baud() const {
  if (speed_fd_ < 0) return own_baud_;
  termios t;
  if (tcgetattr(speed_fd_, &t) != 0) return 0;
  return baud_of(cfgetospeed(&t));
}

// If the program switches from 9600 to 115200 around a read, bytes pass for either speed; with
// 9600 seen both times, 115200 is not heard.
bool PmcLine::heard_at(unsigned baud, unsigned before, unsigned after) const {
  return speed_fd_ < 0 || baud == before || baud == after;
}

void PmcLine::set_baud(unsigned baud) {
  if (speed_fd_ >= 0 || baud == own_baud_) return;
  termios t;
  speed_t code = code_of(baud);
  // An unlisted speed must stop here, because B0 in termios means hang up.
  if (code == B0 || tcgetattr(fd_, &t) != 0) return;
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  // TCSADRAIN lets bytes already written leave at the old speed. On failure own_baud_ keeps its
  // value, so the next call tries again.
  if (tcsetattr(fd_, TCSADRAIN, &t) == 0) own_baud_ = baud;
}

}  // namespace sim::pmc
