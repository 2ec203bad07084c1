// An open COM port: the host serial device behind a HANDLE.
//
// Reads, writes and event waits run on the calling thread without holding the port's state
// lock, so a write may run while another thread waits for input. Each kind of operation has
// a wake signal of its own; closing the handle raises all of them and waits until every
// operation under way has returned before the device is released.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "line_wait.h"
#include "modem_lines.h"
#include "platform/comm.h"
#include "platform/sys/kernel_object.h"
#include "wake_signal.h"

namespace plat::comm {

class CommPort : public KernelObject {
 public:
  // Takes ownership of `fd` (a terminal device opened non-blocking and locked).
  CommPort(int fd, std::string host_path);
  ~CommPort() override;

  const std::string& host_path() const { return host_path_; }
  // False when the port could not get its wake signals (out of descriptors).
  bool ready() const { return rx_wake_.valid() && tx_wake_.valid() && event_wake_.valid(); }

  BOOL read(void* buffer, DWORD size, DWORD* done) override;
  BOOL write(const void* buffer, DWORD size, DWORD* done) override;
  void on_close() override;

  BOOL get_state(DCB* dcb);
  BOOL set_state(const DCB& dcb);
  BOOL get_timeouts(COMMTIMEOUTS* timeouts);
  BOOL set_timeouts(const COMMTIMEOUTS& timeouts);
  BOOL setup(DWORD in_queue, DWORD out_queue);
  BOOL purge(DWORD flags);
  BOOL clear_error(DWORD* errors, COMSTAT* stat);
  BOOL set_mask(DWORD mask);
  BOOL get_mask(DWORD* mask);
  BOOL wait_event(DWORD* mask);
  BOOL escape(DWORD function);
  BOOL modem_status(DWORD* status);
  // Reads and event waits blocked on the line (tests wait for a thread to be blocked in one).
  int waiters() const { return waiters_.load(); }

 private:
  // Counts an operation under way for on_close(); false once the port is closed.
  class Operation;
  // Counts a read or event wait while it waits on the line and its wake signal.
  class Waiter;

  bool enter();
  void leave();
  // Applies the DCB's DTR and RTS modes to the lines.
  void drive_control_lines(const DCB& dcb);

  std::mutex mutex_;  // guards everything below except the fd's I/O itself
  std::condition_variable idle_;
  int fd_;
  std::string host_path_;
  bool closed_ = false;
  int busy_ = 0;
  DCB dcb_;
  COMMTIMEOUTS timeouts_{};
  DWORD mask_ = 0;
  unsigned mask_generation_ = 0;
  unsigned rx_abort_generation_ = 0;
  unsigned tx_abort_generation_ = 0;
  ErrorCounts error_base_;
  bool dtr_ = true;
  bool rts_ = true;

  // One waiter of each kind at a time; each drains only its own wake signal.
  std::mutex read_mutex_, write_mutex_, event_mutex_;
  std::atomic<int> waiters_{0};
  WakeSignal rx_wake_, tx_wake_, event_wake_;
};

}  // namespace plat::comm
