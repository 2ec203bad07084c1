// The simulated board behind a device COM port: a pty whose slave the port is mapped to
// (plat::ports), with the board running on the master. The launcher of the GPS test program
// calls start_board_on_port(3, ...) for "--com3 sim".
#pragma once

#include <string>

#include "gps_board.h"
#include "platform/sys/launcher.h"

namespace sim::gps {

// False with `error` filled when no pty can be had or the replay log cannot be read. A board
// started earlier is stopped first. The board runs until stop_board_on_port() or the end of
// the process.
bool start_board_on_port(int port, const BoardOptions& options, std::string* error);
void stop_board_on_port();
// The running board, or null.
GpsBoard* board_on_port();
// The host device the port was mapped to ("" when no board runs).
std::string board_device();

// The peers of the GPS test program, for its launch information: the live board on COM3
// when the options say "--com3 sim"; nothing for a host serial device (the launcher has
// mapped it already).
bool start_gpsprobe_peers(const plat::host::Options& options, std::string* error);

}  // namespace sim::gps
