// How a simulated PMC is set up.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "pmc_faults.h"

namespace sim::pmc {

struct PmcOptions {
  std::string version = "PMCSIM01";  // the 8 characters of the version reply
  // Where each received image goes; empty: sim/pmc-received.bin in the current device profile.
  std::filesystem::path received_path;
  PmcFaults faults;
  // Tests: called on the PMC's thread as data block `number` (1, 2, ...) of an image arrives,
  // before it is answered; the program waits for that answer, so what it shows holds still.
  std::function<void(unsigned number)> on_block;
};

}  // namespace sim::pmc
