// Port lifetime, settings, queues, the event mask and the control lines.
#include "comm_port.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "comm_errors.h"
#include "line_settings.h"
#include "platform/core.h"

namespace plat::comm {
namespace {

constexpr unsigned kPtySlaveMajorFirst = 136;  // the Unix 98 pty slaves
constexpr unsigned kPtySlaveMajorLast = 143;

// A pty has no transmit queue: what write() took is already the far end's input, which
// TCOFLUSH would throw away before the far end has read it.
bool has_transmit_queue(int fd) {
  struct stat st;
  // A device that cannot be examined is taken to have a queue, so a purge still flushes it.
  if (fstat(fd, &st) != 0) return true;
  unsigned m = major(st.st_rdev);
  return m < kPtySlaveMajorFirst || m > kPtySlaveMajorLast;
}

}  // namespace

// The default settings are only remembered at this point; open_host_port applies them to the line
// through set_state.
CommPort::CommPort(int fd, std::string host_path)
    : fd_(fd), host_path_(std::move(host_path)), dcb_(default_dcb()) {
  // Line errors counted before the port was opened form the baseline, so that clear_error does not
  // report them.
  read_error_counts(fd_, &error_base_);
}

CommPort::~CommPort() {
  // on_close() leaves -1 behind, so this closes only a descriptor that is still open, as when
  // opening fails halfway.
  if (fd_ >= 0) ::close(fd_);
}

// The test and the count share one lock: either on_close() sees the operation in busy_ and waits
// for it, or the operation sees closed_ and is refused. Each true result needs one leave().
bool CommPort::enter() {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  ++busy_;
  return true;
}

void CommPort::leave() {
  std::lock_guard lock(mutex_);
  if (--busy_ == 0) idle_.notify_all();
}

void CommPort::on_close() {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  // Set before the signals are raised, so no new operation can enter while those under way are
  // being woken.
  closed_ = true;
  rx_wake_.raise();
  tx_wake_.raise();
  event_wake_.raise();
  // The wait releases mutex_, which leave() needs in order to bring busy_ down to 0. Closing the
  // descriptor earlier would let the system give its number to another file while an operation
  // still used it.
  idle_.wait(lock, [this] { return busy_ == 0; });
  ::close(fd_);
  fd_ = -1;
}

BOOL CommPort::get_state(DCB* dcb) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  // Starting from the remembered DCB keeps its values for any field that read_dcb does not fill
  // in.
  DCB current = dcb_;
  read_dcb(fd_, current);
  *dcb = current;
  return TRUE;
}

BOOL CommPort::set_state(const DCB& dcb) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  // The new settings are remembered only after the device has taken them, so a failure leaves dcb_
  // and the control lines as they were.
  if (DWORD error = apply_dcb(fd_, dcb)) return fail(error);
  dcb_ = dcb;
  // The stored length is the real size, whatever the caller put in the field.
  dcb_.DCBlength = sizeof(DCB);
  drive_control_lines(dcb_);
  return TRUE;
}

void CommPort::drive_control_lines(const DCB& dcb) {
  // Handshake modes leave the line to the driver; a line without wires keeps the state.
  if (dcb.fDtrControl != DTR_CONTROL_HANDSHAKE) {
    dtr_ = dcb.fDtrControl == DTR_CONTROL_ENABLE;
    set_modem_line(fd_, TIOCM_DTR, dtr_);
  }
  // RTS has a toggle mode besides handshake, so the two plain modes are named here instead of
  // excluding one. In the other modes rts_ keeps its value.
  if (dcb.fRtsControl == RTS_CONTROL_DISABLE || dcb.fRtsControl == RTS_CONTROL_ENABLE) {
    rts_ = dcb.fRtsControl == RTS_CONTROL_ENABLE;
    set_modem_line(fd_, TIOCM_RTS, rts_);
  }
}

BOOL CommPort::get_timeouts(COMMTIMEOUTS* timeouts) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  *timeouts = timeouts_;
  return TRUE;
}

BOOL CommPort::set_timeouts(const COMMTIMEOUTS& timeouts) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  timeouts_ = timeouts;
  return TRUE;
}

BOOL CommPort::setup(DWORD in_queue, DWORD out_queue) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  // The sizes are only checked for zero; no queue is resized.
  if (in_queue == 0 || out_queue == 0) return fail(ERROR_INVALID_PARAMETER);
  return TRUE;
}

BOOL CommPort::purge(DWORD flags) {
  constexpr DWORD kAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  // An unknown bit fails the call before any part of the purge has run.
  if (flags & ~kAll) return fail(ERROR_INVALID_PARAMETER);
  if (flags & PURGE_RXABORT) {
    // The generation changes before the signal goes up, so an operation that wakes can see that an
    // abort took place.
    ++rx_abort_generation_;
    rx_wake_.raise();
  }
  if (flags & PURGE_TXABORT) {
    ++tx_abort_generation_;
    tx_wake_.raise();
  }
  // The aborts above have already happened by now, and they stand even if a flush fails.
  if ((flags & PURGE_RXCLEAR) && tcflush(fd_, TCIFLUSH) != 0) return fail_errno(errno);
  if ((flags & PURGE_TXCLEAR) && has_transmit_queue(fd_) && tcflush(fd_, TCOFLUSH) != 0)
    return fail_errno(errno);
  return TRUE;
}

BOOL CommPort::clear_error(DWORD* errors, COMSTAT* stat) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  // Without an errors pointer the baseline stays as it is, and the errors remain to be reported.
  if (errors) {
    ErrorCounts now;
    *errors = read_error_counts(fd_, &now) ? error_bits(error_base_, now) : 0;
    error_base_ = now;
  }
  if (stat) {
    *stat = COMSTAT{};
    int queued = 0;
    // If the query fails or nothing is queued, the count stays at the zero set above.
    if (ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0) stat->cbInQue = static_cast<DWORD>(queued);
    int pending = 0;
    if (ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0) stat->cbOutQue = static_cast<DWORD>(pending);
  }
  return TRUE;
}

BOOL CommPort::set_mask(DWORD mask) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  mask_ = mask;
  // Counted on each call, so a change can be noticed even when the new mask equals the old one.
  ++mask_generation_;
  event_wake_.raise();
  return TRUE;
}

BOOL CommPort::get_mask(DWORD* mask) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  *mask = mask_;
  return TRUE;
}

BOOL CommPort::escape(DWORD function) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  LineResult result;
  switch (function) {
    case SETDTR:
    case CLRDTR:
      // The wanted state is recorded before the line is driven, so it is kept whatever the result.
      dtr_ = function == SETDTR;
      result = set_modem_line(fd_, TIOCM_DTR, dtr_);
      break;
    case SETRTS:
    case CLRRTS:
      rts_ = function == SETRTS;
      result = set_modem_line(fd_, TIOCM_RTS, rts_);
      break;
    case SETBREAK:
    case CLRBREAK:
      result = set_break(fd_, function == SETBREAK);
      break;
    case SETXOFF:
    case SETXON:
      result = tcflow(fd_, function == SETXOFF ? TCOOFF : TCOON) == 0 ? LineResult::kDone
                                                                       : LineResult::kFailed;
      break;
    default:
      return fail(ERROR_INVALID_PARAMETER);
  }
  // Only kFailed is an error. errno must still be the one from the call in the switch, so nothing
  // that could change it may come in between.
  return result == LineResult::kFailed ? fail_errno(errno) : TRUE;
}

BOOL CommPort::modem_status(DWORD* status) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail(ERROR_INVALID_HANDLE);
  // As in escape(), any result other than kFailed counts as success.
  return read_modem_status(fd_, status) == LineResult::kFailed ? fail_errno(errno) : TRUE;
}

}  // namespace plat::comm
