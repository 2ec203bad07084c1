// How a simulated PMC is set up.
#pragma once

#include <filesystem>
#include <string>

#include "pmc_faults.h"

namespace sim::pmc {

struct PmcOptions {
  std::string version = "PMCSIM01";  // the 8 characters of the version reply
  // Where each received image goes; empty: sim/pmc-received.bin in the current device profile.
  std::filesystem::path received_path;
  PmcFaults faults;
};

}  // namespace sim::pmc
