// The standalone simulators run until Ctrl-C, a hang-up or a termination request: the signals
// are blocked for every thread (so the simulator's own thread never takes one) and then
// awaited on the main thread.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace sim {

class StopSignals {
 public:
  // Blocks the signals; make this before any thread starts.
  StopSignals() {
    sigemptyset(&set_);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, s);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  // Returns once one of them arrives.
  void wait() {
    int signal_number = 0;
    sigwait(&set_, &signal_number);
  }

 private:
  sigset_t set_;
};

}  // namespace sim
