// Waiting for a serial line with a deadline on the platform clock.
#pragma once

#include <optional>

#include "platform/sys/clock.h"

namespace plat::comm {

enum class LineReady {
  kLine,     // the line has the awaited events
  kWake,     // the wake signal was raised
  kTimeout,  // the deadline passed
  kHangup,   // the line is gone (device unplugged, far end of a pty closed)
};

using Deadline = std::optional<clock::RealClock::time_point>;

// Deadline `ms` of platform time from now.
Deadline deadline_in(double ms);

// Blocks until `fd` reports `events` (POLLIN or POLLOUT), `wake_fd` is readable or the
// deadline (none: no limit) passes. `fd` < 0 waits for the wake signal alone.
LineReady wait_line(int fd, short events, int wake_fd, const Deadline& deadline);

}  // namespace plat::comm
