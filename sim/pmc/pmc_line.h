// The simulated PMC's end of its serial line: a pty master (the program opens the slave) or
// a host serial device. Waits for input or for a stop from another thread, reads and writes
// raw bytes, and knows the line speeds as far as the line shows them: on a pty the program
// sets the speed and the PMC can only look at it; on a serial device the PMC sets its own
// end, and bytes at another speed arrive as garbage by themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sys/clock.h"

namespace sim::pmc {

class PmcLine {
 public:
  enum class Wake { kInput, kTimeout, kStopped };

  // `master` is the non-blocking pty master (not owned); the slave is opened once more to
  // see its speed. Null with `error` filled when that fails.
  static std::unique_ptr<PmcLine> on_pty(int master, const std::string& slave_path, std::string* error);
  // `fd` is a raw, non-blocking serial device (not owned).
  static std::unique_ptr<PmcLine> on_device(int fd);
  ~PmcLine();
  PmcLine(const PmcLine&) = delete;
  PmcLine& operator=(const PmcLine&) = delete;

  // Waits for input or a stop until the real time `deadline`.
  Wake wait(plat::clock::RealClock::time_point deadline);
  // What is waiting, up to `capacity` bytes (0: nothing).
  size_t read(uint8_t* buffer, size_t capacity);
  // Bytes the far end has no room for are lost, as on a real line.
  void write(std::string_view bytes);
  // From any thread: wait() returns kStopped, now and later.
  void stop();

  // The program side's speed: what the pty's slave is set to, or the PMC's own speed.
  unsigned far_baud() const;
  // Whether bytes read now were sent at `baud`, given the far speed seen before they
  // arrived and after they were read (a pty carries no speed with its bytes).
  bool heard_at(unsigned baud, unsigned before, unsigned after) const;
  // Puts the PMC's end at `baud` (a serial device; on a pty the speed is the program's).
  void set_baud(unsigned baud);

 private:
  PmcLine(int fd, int speed_fd);

  int fd_;
  int speed_fd_;  // the pty's slave, or -1 on a serial device
  int stop_fd_;
  bool listening_ = true;
  unsigned own_baud_ = 0;
};

}  // namespace sim::pmc
