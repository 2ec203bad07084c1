// How the launcher starts ctlwright: its name, its WinMain, the program's application
// object, and the simulated PMC behind COM3 for --com3 sim, with the faults of the device
// profile's pmc.faults.
#include "ctlwright_app.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/launcher.h"
#include "pmc_faults_file.h"
#include "pmc_on_port.h"

namespace {

constexpr int kPort = 3;

CCtlwrightApp theApp;

bool StartPeers(const plat::host::Options& options, std::string* error) {
  if (options.com3 != "sim") return true;
  sim::pmc::PmcOptions pmc;
  if (!sim::pmc::read_pmc_faults(plat::profile::current()->root() / "pmc.faults", pmc.faults, error)) return false;
  return sim::pmc::start_pmc_on_port(kPort, pmc, error);
}

}  // namespace

const plat::host::ProgramInfo& program_info() {
  static const plat::host::ProgramInfo info{
      "ctlwright", "0.2", "controller (PMC) firmware downloader on COM3", AfxWinMain, "sim", StartPeers,
  };
  return info;
}
