#include "simulated_pmc.h"

#include <algorithm>
#include <chrono>

#include "platform/sys/debug_log.h"
#include "pmc_wire.h"

namespace sim::pmc {
namespace {

// How often an idle PMC looks at the far end's speed, in real time, so that the speed it
// saw last before bytes arrive is that of the moment they were sent.
constexpr auto kSpeedLook = std::chrono::milliseconds(2);
constexpr size_t kReadSize = 4096;

double now_ms() { return static_cast<double>(plat::clock::now_ms()); }

}  // namespace

std::unique_ptr<SimulatedPmc> SimulatedPmc::start(std::unique_ptr<PmcLine> line, const PmcOptions& options) {
  std::unique_ptr<SimulatedPmc> pmc(new SimulatedPmc(std::move(line), options));
  // The first look at the far end's speed is taken before anything can be sent.
  pmc->line_->set_baud(pmc->model_.baud());
  pmc->model_.set_heard_baud(pmc->line_->far_baud());
  pmc->thread_ = std::thread([p = pmc.get()] { p->run(); });
  return pmc;
}

SimulatedPmc::SimulatedPmc(std::unique_ptr<PmcLine> line, const PmcOptions& options)
    : line_(std::move(line)), model_(options) {}

SimulatedPmc::~SimulatedPmc() {
  stop();
  if (thread_.joinable()) thread_.join();
}

void SimulatedPmc::stop() { line_->stop(); }

void SimulatedPmc::set_faults(const PmcFaults& faults) {
  std::lock_guard lock(mutex_);
  model_.set_faults(faults);
}

PmcStatus SimulatedPmc::status() const {
  std::lock_guard lock(mutex_);
  return model_.status();
}

bool SimulatedPmc::wait_until(const std::function<bool(const PmcStatus&)>& done, double timeout_ms) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, plat::clock::deadline_after(timeout_ms), [&] { return done(model_.status()); });
}

plat::clock::RealClock::time_point SimulatedPmc::next_wake(double now) const {
  auto wake = plat::clock::RealClock::now() + kSpeedLook;
  if (!pending_.empty()) wake = std::min(wake, plat::clock::deadline_after(pending_.front().due_ms - now));
  return wake;
}

void SimulatedPmc::send_due(double now) {
  while (!pending_.empty() && pending_.front().due_ms <= now) {
    line_->write(pending_.front().bytes);
    pending_.pop_front();
  }
}

void SimulatedPmc::take_input(double now, unsigned before) {
  uint8_t buffer[kReadSize];
  size_t n = line_->read(buffer, sizeof buffer);
  if (n == 0) return;
  unsigned after = line_->far_baud();
  uint64_t unheard;
  {
    std::lock_guard lock(mutex_);
    unheard = model_.status().unheard_bytes;
    for (size_t i = 0; i < n; ++i) {
      unsigned baud = model_.baud();
      rx_free_ms_ = std::max(rx_free_ms_, now) + byte_ms(baud);
      // Only frames are judged by speed: the sentence is followed at once by the switch to
      // the download speed, so on a pty no look can tell the speed it went out at.
      bool heard = model_.status().mode == PmcMode::kApplication || line_->heard_at(baud, before, after);
      std::optional<PmcReply> reply = model_.receive(buffer[i], heard);
      if (model_.baud() != baud) line_->set_baud(model_.baud());
      if (!reply) continue;
      double due = std::max(rx_free_ms_ + reply->delay_ms, tx_free_ms_) +
                   static_cast<double>(reply->bytes.size()) * byte_ms(model_.baud());
      tx_free_ms_ = due;
      pending_.push_back(Pending{due, std::move(reply->bytes)});
    }
    model_.set_heard_baud(after);
    unheard = model_.status().unheard_bytes - unheard;
  }
  if (unheard)
    plat::debug_log::write_line("[pmcsim] " + std::to_string(unheard) + " bytes not heard: the line was at " +
                                std::to_string(before) + " and " + std::to_string(after) + " baud");
  changed_.notify_all();
}

void SimulatedPmc::run() {
  unsigned before = model_.status().heard_baud;
  for (;;) {
    PmcLine::Wake wake = line_->wait(next_wake(now_ms()));
    if (wake == PmcLine::Wake::kStopped) return;
    double now = now_ms();
    if (wake == PmcLine::Wake::kInput) take_input(now, before);
    send_due(now_ms());
    before = line_->far_baud();
    bool changed;
    {
      std::lock_guard lock(mutex_);
      changed = model_.set_heard_baud(before);
    }
    if (changed) changed_.notify_all();
  }
}

}  // namespace sim::pmc
