// How the launcher starts gpsprobe: its name, its WinMain, and the simulated GPS receiver and
// sensor board behind COM3 for --com3 sim.
#include "board_on_port.h"
#include "gps_window.h"
#include "platform/sys/launcher.h"

const plat::host::ProgramInfo& program_info() {
  static const plat::host::ProgramInfo info{
      "gpsprobe", "1.0", "GPS receiver and sensor board test tool on COM3", GpsWinMain, "sim",
      sim::gps::start_gpsprobe_peers,
  };
  return info;
}
