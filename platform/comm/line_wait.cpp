/*
 * Blocks a thread in ppoll on a wake descriptor and, if given, a line. It only reports what ended
 * the wait: the caller drains the wake signal and moves the bytes.
 */
#include "line_wait.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <climits>

namespace plat::comm {
namespace {

// A failed query counts as no input, so a dead descriptor ends as a hangup.
bool has_input(int fd) {
  int queued = 0;
  return ioctl(fd, FIONREAD, &queued) == 0 && queued > 0;
}

}  // namespace

Deadline deadline_in(double ms) { return clock::deadline_after(ms); }

LineReady wait_line(int fd, short events, int wake_fd, const Deadline& deadline) {
  using namespace std::chrono;
  // The wake descriptor comes first so that a count of 1 leaves the line out.
  pollfd fds[2] = {{wake_fd, POLLIN, 0}, {fd, events, 0}};
  nfds_t count = fd >= 0 ? 2 : 1;
  for (;;) {
    timespec limit{};
    timespec* timeout = nullptr;
    if (deadline) {
      // Worked out anew on each pass, so interrupting signals do not lengthen the wait.
      auto left = *deadline - clock::RealClock::now();
      if (left < clock::RealClock::duration::zero()) left = clock::RealClock::duration::zero();
      auto ns = duration_cast<nanoseconds>(left).count();
      limit.tv_sec = static_cast<time_t>(ns / 1000000000);
      limit.tv_nsec = static_cast<long>(ns % 1000000000);
      timeout = &limit;
    }
    int n = ppoll(fds, count, timeout, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LineReady::kHangup;
    if (n == 0) return LineReady::kTimeout;
    // Wake wins when both are ready; the line's bytes stay queued.
    if (fds[0].revents & POLLIN) return LineReady::kWake;
    if (count == 2) {
      short got = fds[1].revents;
      // A line that hung up polls readable for ever; it is only "ready" while bytes remain.
      if (got & (POLLHUP | POLLERR | POLLNVAL)) return has_input(fd) ? LineReady::kLine : LineReady::kHangup;
      if (got & events) return LineReady::kLine;
    }
  }
}

}  // namespace plat::comm
