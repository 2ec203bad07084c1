// Reads, writes and event waits on a port.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "comm_errors.h"
#include "comm_port.h"
#include "platform/core.h"
#include "read_timing.h"

namespace plat::comm {
namespace {

// How often a wait on a line that hung up looks again whether it came back.
constexpr auto kHangupRecheck = std::chrono::milliseconds(500);

}  // namespace

// Brackets one call between enter() and leave(). leave() runs only if enter() returned true, so a
// refused call never gives back an entry it did not get.
class CommPort::Operation {
 public:
  explicit Operation(CommPort& port) : port_(port), entered_(port.enter()) {}
  ~Operation() {
    if (entered_) port_.leave();
  }
  explicit operator bool() const { return entered_; }

 private:
  CommPort& port_;
  bool entered_;
};

// Keeps waiters_ raised only while its thread is inside wait_line, not for the whole operation.
class CommPort::Waiter {
 public:
  explicit Waiter(CommPort& port) : port_(port) { ++port_.waiters_; }
  ~Waiter() { --port_.waiters_; }

 private:
  CommPort& port_;
};

BOOL CommPort::read(void* buffer, DWORD size, DWORD* done) {
  if (done) *done = 0;
  Operation op(*this);
  if (!op) return fail(ERROR_INVALID_HANDLE);
  // One read at a time, so two readers neither split a run of bytes nor take each other's wake.
  // Writes and event waits hold other mutexes and can run beside it.
  std::lock_guard serial(read_mutex_);
  COMMTIMEOUTS t;
  unsigned abort_generation;
  {
    std::lock_guard lock(mutex_);
    t = timeouts_;
    // The abort count at the start. An abort shows later as a different count, so a wake left over
    // from before this read ends nothing.
    abort_generation = rx_abort_generation_;
  }
  ReadTiming timing(t, size);
  auto* out = static_cast<BYTE*>(buffer);
  DWORD total = 0;
  DWORD error = 0;
  while (total < size) {
    ssize_t n = ::read(fd_, out + total, size - total);
    if (n > 0) {
      total += static_cast<DWORD>(n);
      timing.bytes_arrived();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // End of file or a real error. Bytes already read are still returned as a success, and only an
    // empty read reports the lost device.
    if (n == 0 || errno != EAGAIN) {
      if (total == 0) error = ERROR_DEVICE_NOT_CONNECTED;
      break;
    }
    // Reached only once the queue is empty, so even a read that never waits first takes everything
    // already queued.
    if (timing.ends_when_idle(total)) break;
    LineReady ready;
    {
      Waiter waiter(*this);
      ready = wait_line(fd_, POLLIN, rx_wake_.fd(), timing.next_deadline(total));
    }
    // Running out of time is a success with a short count, possibly 0.
    if (ready == LineReady::kTimeout) break;
    if (ready == LineReady::kHangup) {
      if (total == 0) error = ERROR_DEVICE_NOT_CONNECTED;
      break;
    }
    if (ready == LineReady::kWake) {
      // Drain before looking at the state. A raise that comes after the drain leaves the signal
      // set for the next wait; draining last could swallow it.
      rx_wake_.drain();
      std::lock_guard lock(mutex_);
      if (closed_) error = ERROR_INVALID_HANDLE;
      else if (rx_abort_generation_ != abort_generation) error = ERROR_OPERATION_ABORTED;
      if (error) break;
    }
  }
  if (done) *done = total;
  return error ? fail(error) : TRUE;
}

BOOL CommPort::write(const void* buffer, DWORD size, DWORD* done) {
  if (done) *done = 0;
  Operation op(*this);
  if (!op) return fail(ERROR_INVALID_HANDLE);
  std::lock_guard serial(write_mutex_);
  Deadline deadline;
  unsigned abort_generation;
  {
    std::lock_guard lock(mutex_);
    // Fixed once for the whole write; bytes accepted on the way do not extend it.
    deadline = write_deadline(timeouts_, size);
    abort_generation = tx_abort_generation_;
  }
  const auto* in = static_cast<const BYTE*>(buffer);
  DWORD total = 0;
  DWORD error = 0;
  while (total < size) {
    ssize_t n = ::write(fd_, in + total, size - total);
    if (n > 0) {
      total += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 is not an error here: it goes on to wait for room, as EAGAIN does.
    if (n < 0 && errno != EAGAIN) {
      error = error_from_errno(errno);
      break;
    }
    LineReady ready = wait_line(fd_, POLLOUT, tx_wake_.fd(), deadline);
    if (ready == LineReady::kTimeout) break;
    if (ready == LineReady::kHangup) {
      // Unlike in read(), a hangup fails the call even after some bytes went out; *done still
      // tells how many.
      error = ERROR_DEVICE_NOT_CONNECTED;
      break;
    }
    if (ready == LineReady::kWake) {
      tx_wake_.drain();
      std::lock_guard lock(mutex_);
      if (closed_) error = ERROR_INVALID_HANDLE;
      else if (tx_abort_generation_ != abort_generation) error = ERROR_OPERATION_ABORTED;
      if (error) break;
    }
  }
  if (done) *done = total;
  return error ? fail(error) : TRUE;
}

BOOL CommPort::wait_event(DWORD* events) {
  if (events) *events = 0;
  Operation op(*this);
  if (!op) return fail(ERROR_INVALID_HANDLE);
  std::lock_guard serial(event_mutex_);
  unsigned generation;
  DWORD mask;
  {
    std::lock_guard lock(mutex_);
    generation = mask_generation_;
    mask = mask_;
  }
  if (mask == 0) return fail(ERROR_INVALID_PARAMETER);
  bool hung_up = false;
  for (;;) {
    {
      // Checked again on each pass, because a wake only says that something changed, not what.
      std::lock_guard lock(mutex_);
      if (closed_) return fail(ERROR_INVALID_HANDLE);
      if (mask_generation_ != generation) return TRUE;  // the mask changed: *events stays 0
    }
    // A hung-up line polls ready at once, so watching it would spin. It is left out until a
    // recheck times out and clears hung_up.
    bool watch_line = (mask & EV_RXCHAR) && !hung_up;
    Deadline recheck;
    // Counted in real time, so the speed factor does not change the recheck rate.
    if (hung_up) recheck = clock::RealClock::now() + kHangupRecheck;
    LineReady ready;
    {
      Waiter waiter(*this);
      ready = wait_line(watch_line ? fd_ : -1, POLLIN, event_wake_.fd(), recheck);
    }
    switch (ready) {
      case LineReady::kLine:
        // The bytes stay queued, so another call reports EV_RXCHAR again until they are read.
        if (events) *events = EV_RXCHAR;
        return TRUE;
      case LineReady::kWake:
        event_wake_.drain();
        break;
      case LineReady::kHangup:
        hung_up = true;
        break;
      case LineReady::kTimeout:
        hung_up = false;
        break;
    }
  }
}

}  // namespace plat::comm
