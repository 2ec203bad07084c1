// When a ReadFile or WriteFile on a port gives up, from the port's COMMTIMEOUTS.
#pragma once

#include "line_wait.h"
#include "platform/comm.h"

namespace plat::comm {

class ReadTiming {
 public:
  ReadTiming(const COMMTIMEOUTS& t, DWORD size);

  // True when the read ends as soon as nothing more is waiting, having read `total` bytes.
  bool ends_when_idle(DWORD total) const;
  // Called after bytes arrived (restarts the interval timer).
  void bytes_arrived();
  // How long to wait for more bytes now (none: no limit).
  Deadline next_deadline(DWORD total) const;

 private:
  bool immediate_ = false;    // return what is queued, never wait
  bool first_byte_ = false;   // wait (up to the total timeout) for one byte, then return
  Deadline total_;
  double interval_ms_ = 0;    // 0: no interval timeout
  Deadline interval_;
};

// The deadline of a write of `size` bytes (none: no limit).
Deadline write_deadline(const COMMTIMEOUTS& t, DWORD size);

}  // namespace plat::comm
