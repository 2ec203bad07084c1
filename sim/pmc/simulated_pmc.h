// The simulated PMC on its own thread, on one line. Received bytes take the time of the
// line (ten bit times a byte at the mode's speed) on the platform clock, so a frame is
// answered no sooner than it could have arrived on a real wire, and each reply takes its
// own time back. In download mode, bytes the program sent at another speed than 115200
// baud (as far as the line shows it) are garbage to the PMC.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pmc_line.h"
#include "pmc_model.h"

namespace sim::pmc {

class SimulatedPmc {
 public:
  // Runs the PMC on `line` until it is stopped or destroyed.
  static std::unique_ptr<SimulatedPmc> start(std::unique_ptr<PmcLine> line, const PmcOptions& options);
  // Stops the PMC and waits for its thread.
  ~SimulatedPmc();
  SimulatedPmc(const SimulatedPmc&) = delete;
  SimulatedPmc& operator=(const SimulatedPmc&) = delete;

  void stop();
  // Takes effect from the next byte; the count of unanswered syncs starts again.
  void set_faults(const PmcFaults& faults);
  PmcStatus status() const;
  // Waits up to `timeout_ms` of platform time until `done` holds for the status.
  bool wait_until(const std::function<bool(const PmcStatus&)>& done, double timeout_ms) const;

 private:
  struct Pending {
    double due_ms;
    std::string bytes;
  };

  SimulatedPmc(std::unique_ptr<PmcLine> line, const PmcOptions& options);
  void run();
  // Takes what the line has and schedules the replies; the far speed was `before` when
  // the PMC last looked.
  void take_input(double now, unsigned before);
  void send_due(double now);
  // When to look at the line again.
  plat::clock::RealClock::time_point next_wake(double now) const;

  std::unique_ptr<PmcLine> line_;
  double rx_free_ms_ = 0;  // the incoming wire has carried every byte read so far
  double tx_free_ms_ = 0;  // the outgoing wire has carried every reply scheduled so far
  std::deque<Pending> pending_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  PmcModel model_;
  std::thread thread_;
};

}  // namespace sim::pmc
