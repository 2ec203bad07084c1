// A pseudo-terminal pair: the simulated device works the master side, a program opens the
// slave path as its serial port.
#pragma once

#include <memory>
#include <string>

namespace sim::gps {

class PtyPair {
 public:
  // Null with `error` filled when the host has no free pty.
  static std::unique_ptr<PtyPair> open(std::string* error);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Non-blocking master descriptor.
  int master() const { return master_; }
  // The slave device ("/dev/pts/N").
  const std::string& slave_path() const { return slave_path_; }

 private:
  PtyPair(int master, int slave, std::string slave_path);

  int master_;
  // Held open for the pair's life, raw, so that the master never sees a hang-up while no
  // program has the port open and nothing is echoed back.
  int slave_;
  std::string slave_path_;
};

}  // namespace sim::gps
