// A host serial device (a USB adapter, a UART) opened raw for the board: 8 data bits, no
// parity, one stop bit, no flow control.
#pragma once

#include <string>

namespace sim::gps {

// Non-blocking descriptor, or -1 with `error` filled.
int open_serial_device(const std::string& path, unsigned baud, std::string* error);

}  // namespace sim::gps
