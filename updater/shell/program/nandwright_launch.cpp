// How the launcher starts nandwright: its name, its WinMain, and the simulated NAND chip of
// the device profile behind the flash registers.
#include "main_frame.h"
#include "nand_bus_attach.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/launcher.h"

const plat::host::ProgramInfo& program_info() {
  static const plat::host::ProgramInfo info{
      "nandwright",
      "1.0",
      "firmware updater: programs the package on the SD card into the device's NAND flash",
      WinMain,
      nullptr,
      [](const plat::host::Options&, std::string*) {
        sim::nand::attach_to_bus(plat::profile::current());
        return true;
      },
  };
  return info;
}
