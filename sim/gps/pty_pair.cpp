/*
 * Opens a pty master, unlocks and opens its slave, sets the slave raw and hands both descriptors
 * to a PtyPair that closes them. A failure at any step closes what was opened so far and returns
 * null.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim::gps {
namespace {

bool make_raw(int fd) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  // CLOCAL ignores modem control lines and CREAD enables receiving. The speed set below is only
  // recorded: a pty does not slow its data to match.
  t.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<PtyPair> PtyPair::open(std::string* error) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) {
    if (error) *error = failure("posix_openpt");
    return nullptr;
  }
  char name[128];
  // The slave cannot be opened until the master has been granted and unlocked.
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    if (error) *error = failure("pty setup");
    ::close(master);
    return nullptr;
  }
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0 || !make_raw(slave)) {
    if (error) *error = failure("pty slave");
    if (slave >= 0) ::close(slave);
    ::close(master);
    return nullptr;
  }
  return std::unique_ptr<PtyPair>(new PtyPair(master, slave, name));
}

PtyPair::PtyPair(int master, int slave, std::string slave_path)
    : master_(master), slave_(slave), slave_path_(std::move(slave_path)) {}

// Whoever uses the descriptor from master() must have stopped by now.
PtyPair::~PtyPair() {
  ::close(slave_);
  ::close(master_);
}

}  // namespace sim::gps
