// The simulated PMC behind a device COM port: a pty whose slave the port is mapped to
// (plat::ports), with the PMC running on the master. The downloader's launcher calls
// start_pmc_on_port(3, ...) for "--com3 sim".
#pragma once

#include <string>

#include "pmc_options.h"
#include "simulated_pmc.h"

namespace sim::pmc {

// False with `error` filled when no pty can be had. A PMC started earlier is stopped first.
// The PMC runs until stop_pmc_on_port() or the end of the process.
bool start_pmc_on_port(int port, const PmcOptions& options, std::string* error);
void stop_pmc_on_port();
// The running PMC, or null.
SimulatedPmc* pmc_on_port();
// The host device the port was mapped to ("" when no PMC runs).
std::string pmc_device();

}  // namespace sim::pmc
