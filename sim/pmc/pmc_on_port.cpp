/*
 * Keeps a single simulated PMC and its pty for the whole process, with a mutex that each public
 * function takes. Starting stops the earlier pair first, so a failed start leaves none running.
 */
#include "pmc_on_port.h"

#include <memory>
#include <mutex>

#include "platform/sys/port_map.h"
#include "platform/sys/process.h"
#include "pty_pair.h"

namespace sim::pmc {
namespace {

struct Running {
  std::mutex mutex;
  std::unique_ptr<sim::gps::PtyPair> pty;
  std::unique_ptr<SimulatedPmc> pmc;  // destroyed before the pty it works on
  bool exit_hook = false;
};

Running& running() {
  static Running r;
  return r;
}

// The caller holds the mutex. The PMC goes first because its thread still uses the pty's master
// until it is joined.
void stop_locked(Running& r) {
  r.pmc.reset();
  r.pty.reset();
}

}  // namespace

bool start_pmc_on_port(int port, const PmcOptions& options, std::string* error) {
  Running& r = running();
  std::lock_guard lock(r.mutex);
  stop_locked(r);
  auto pty = sim::gps::PtyPair::open(error);
  if (!pty) return false;
  auto line = PmcLine::on_pty(pty->master(), pty->slave_path(), error);
  if (!line) return false;
  r.pmc = SimulatedPmc::start(std::move(line), options);
  plat::ports::set(port, pty->slave_path());
  r.pty = std::move(pty);
  // The hook is added once, however often a PMC is started.
  if (!r.exit_hook) {
    r.exit_hook = true;
    plat::process::add_exit_hook(stop_pmc_on_port);
  }
  return true;
}

void stop_pmc_on_port() {
  Running& r = running();
  std::lock_guard lock(r.mutex);
  stop_locked(r);
}

SimulatedPmc* pmc_on_port() {
  Running& r = running();
  std::lock_guard lock(r.mutex);
  // The pointer is good only until the next start or stop, as the lock ends here.
  return r.pmc.get();
}

std::string pmc_device() {
  Running& r = running();
  std::lock_guard lock(r.mutex);
  return r.pty ? r.pty->slave_path() : std::string();
}

}  // namespace sim::pmc
