// How the launcher starts nandwright: its name, its WinMain, and the simulated NAND chip of
// the device profile behind the flash registers.
#include "main_frame.h"
#include "nand_bus_attach.h"
#include "package_header.h"
#include "platform/core.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/device_path.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/launcher.h"

namespace {

// Without a script nobody can put the card in on the host: say where the package goes.
void TellWhereThePackageGoes(const plat::host::Options& options) {
  plat::fs::HostPath package;
  if (!options.input.empty() || plat::fs::resolve(kPackagePath, plat::fs::Resolve::kExisting, package)) return;
  plat::fs::HostPath card;
  bool inserted = plat::fs::resolve(u"\\SD Card", plat::fs::Resolve::kExisting, card) && card.is_directory;
  std::filesystem::path folder = inserted ? card.path : plat::profile::current()->fs_root() / "SD Card";
  std::string where = (folder / "KXMT50FWDATA.FWD").string();
  plat::debug_log::write_line(std::string("[host] ") + (inserted ? "no package on the SD card" : "no SD card") +
                              ": put the package at " + where);
  SetLastError(ERROR_SUCCESS);  // the look-ups above are the host's, not the program's
}

}  // namespace

const plat::host::ProgramInfo& program_info() {
  static const plat::host::ProgramInfo info{
      "nandwright",
      "1.0",
      "firmware updater: programs the package on the SD card into the device's NAND flash",
      WinMain,
      nullptr,
      [](const plat::host::Options& options, std::string*) {
        sim::nand::attach_to_bus(plat::profile::current());
        TellWhereThePackageGoes(options);
        return true;
      },
  };
  return info;
}
