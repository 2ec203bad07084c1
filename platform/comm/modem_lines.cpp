/*
 * Drives and reads a line's modem signals and error counters through ioctls. Line calls sort their
 * outcome into done, no such lines, or failed, so that callers can tell a pty from a real error.
 * Error counters are read as snapshots, and two snapshots are compared to give CE_* bits.
 */
#include "modem_lines.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/comm.h"

namespace plat::comm {
namespace {

// A pty, and adapters without the wires, refuse modem ioctls with these.
bool has_no_lines(int err) { return err == ENOTTY || err == EINVAL || err == ENOTSUP || err == EIO; }

// Call it directly on the ioctl's result: errno must still be that call's.
LineResult result_of(int rc) {
  if (rc == 0) return LineResult::kDone;
  return has_no_lines(errno) ? LineResult::kNoLines : LineResult::kFailed;
}

struct StatusBit {
  int line;
  DWORD status;
};
constexpr StatusBit kStatusBits[] = {
    {TIOCM_CTS, MS_CTS_ON}, {TIOCM_DSR, MS_DSR_ON}, {TIOCM_RI, MS_RING_ON}, {TIOCM_CD, MS_RLSD_ON}};

}  // namespace

LineResult set_modem_line(int fd, int line, bool on) {
  // TIOCMBIS and TIOCMBIC touch only the bits given, so changing DTR leaves RTS alone.
  return result_of(ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line));
}

LineResult set_break(int fd, bool on) { return result_of(ioctl(fd, on ? TIOCSBRK : TIOCCBRK)); }

LineResult read_modem_status(int fd, DWORD* status) {
  int lines = 0;
  *status = 0;
  LineResult r = result_of(ioctl(fd, TIOCMGET, &lines));
  // The status is already 0 here, so a line without modem signals reads as all inputs off.
  if (r != LineResult::kDone) return r;
  for (const StatusBit& b : kStatusBits)
    if (lines & b.line) *status |= b.status;
  return r;
}

bool read_error_counts(int fd, ErrorCounts* counts) {
  serial_icounter_struct c{};
  if (ioctl(fd, TIOCGICOUNT, &c) != 0) return false;
  counts->frame = static_cast<uint32_t>(c.frame);
  counts->overrun = static_cast<uint32_t>(c.overrun);
  counts->parity = static_cast<uint32_t>(c.parity);
  counts->brk = static_cast<uint32_t>(c.brk);
  counts->buffer_overrun = static_cast<uint32_t>(c.buf_overrun);
  return true;
}

// Tests for a difference, not an increase, so a counter that wraps from 4294967295 to 0 still
// shows. How many errors came is not kept.
DWORD error_bits(const ErrorCounts& before, const ErrorCounts& now) {
  DWORD bits = 0;
  if (now.frame != before.frame) bits |= CE_FRAME;
  if (now.overrun != before.overrun) bits |= CE_OVERRUN;
  if (now.parity != before.parity) bits |= CE_RXPARITY;
  if (now.brk != before.brk) bits |= CE_BREAK;
  if (now.buffer_overrun != before.buffer_overrun) bits |= CE_RXOVER;
  return bits;
}

}  // namespace plat::comm
