/*
 * Opens a host serial device raw at the requested rate and returns a non-blocking descriptor that
 * the caller must close, or -1 with nothing left open.
 */
#include "serial_device.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim::gps {

int open_serial_device(const std::string& path, unsigned baud, std::string* error) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return -1;
  }
  termios t;
  bool ok = tcgetattr(fd, &t) == 0;
  if (ok) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // One stop bit and no hardware flow control, which cfmakeraw leaves as it found them.
    t.c_cflag &= ~(CSTOPB | CRTSCTS);
    // glibc takes the rate as a number as well as a B constant.
    ok = cfsetspeed(&t, static_cast<speed_t>(baud)) == 0 && tcsetattr(fd, TCSANOW, &t) == 0;
  }
  if (!ok) {
    // errno is read before close can change it.
    if (error) *error = path + ": not a serial line at " + std::to_string(baud) + " baud (" + std::strerror(errno) + ")";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace sim::gps
