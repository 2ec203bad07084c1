/*
 * Keeps at most one simulated board per process, held with its pty in one static record behind a
 * mutex. Starting tears down the previous pair, opens a new pty, runs a board on its master and
 * maps the port to the slave path. The accessors read the same record under the same lock.
 */
#include "board_on_port.h"

#include <memory>
#include <mutex>

#include "platform/sys/port_map.h"
#include "platform/sys/process.h"
#include "pty_pair.h"

namespace sim::gps {
namespace {

struct Running {
  std::mutex mutex;
  std::unique_ptr<PtyPair> pty;
  std::unique_ptr<GpsBoard> board;  // destroyed before the pty it works on
  bool exit_hook = false;
};

Running& running() {
  static Running r;
  return r;
}

void stop_locked(Running& r) {
  r.board.reset();
  r.pty.reset();
}

}  // namespace

bool start_board_on_port(int port, const BoardOptions& options, std::string* error) {
  Running& r = running();
  std::lock_guard lock(r.mutex);
  stop_locked(r);
  auto pty = PtyPair::open(error);
  if (!pty) return false;
  auto board = GpsBoard::start(pty->master(), options, error);
  if (!board) return false;
  plat::ports::set(port, pty->slave_path());
  r.pty = std::move(pty);
  r.board = std::move(board);
  // The hook is added once per process, however many boards are started.
  if (!r.exit_hook) {
    r.exit_hook = true;
    plat::process::add_exit_hook(stop_board_on_port);
  }
  return true;
}

void stop_board_on_port() {
  Running& r = running();
  std::lock_guard lock(r.mutex);
  stop_locked(r);
}

bool start_gpsprobe_peers(const plat::host::Options& options, std::string* error) {
  constexpr int kGpsPort = 3;
  if (options.com3 != "sim") return true;
  return start_board_on_port(kGpsPort, BoardOptions{}, error);
}

// The lock covers the lookup, not the use: the pointer dies with the next start or stop.
GpsBoard* board_on_port() {
  Running& r = running();
  std::lock_guard lock(r.mutex);
  return r.board.get();
}

std::string board_device() {
  Running& r = running();
  std::lock_guard lock(r.mutex);
  return r.pty ? r.pty->slave_path() : std::string();
}

}  // namespace sim::gps
