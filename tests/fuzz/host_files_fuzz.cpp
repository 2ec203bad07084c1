// The host-side text files a device profile or a run can carry: nand.faults, pmc.faults and
// the scripted input. Which reader gets the input is chosen by the build (HOST_FILE).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nand_faults.h"
#include "platform/sys/script.h"
#include "pmc_faults_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
#if HOST_FILE == 1
  sim::nand::NandFaults faults;
  sim::nand::parse_faults(text, faults, &error);
#elif HOST_FILE == 2
  sim::pmc::PmcFaults faults;
  sim::pmc::parse_pmc_faults(text, faults, &error);
#else
  std::vector<plat::script::Command> commands;
  plat::script::parse(text, commands, error);
#endif
  return 0;
}
