// Modem control lines (DTR, RTS, break) and the line's error counters.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace plat::comm {

enum class LineResult {
  kDone,
  kNoLines,  // the device has no modem control lines (a pty): nothing to drive
  kFailed,   // errno says why
};

// Raises or drops DTR (TIOCM_DTR) or RTS (TIOCM_RTS).
LineResult set_modem_line(int fd, int line, bool on);
LineResult set_break(int fd, bool on);
// MS_* bits of the input lines.
LineResult read_modem_status(int fd, DWORD* status);

// Counts of received-line errors since the device was opened.
struct ErrorCounts {
  uint32_t frame = 0;
  uint32_t overrun = 0;
  uint32_t parity = 0;
  uint32_t brk = 0;
  uint32_t buffer_overrun = 0;
};
// False when the device keeps no counters (a pty).
bool read_error_counts(int fd, ErrorCounts* counts);
// CE_* bits for what changed from `before` to `now`.
DWORD error_bits(const ErrorCounts& before, const ErrorCounts& now);

}  // namespace plat::comm
