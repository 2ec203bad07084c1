// The DCB of a port as host terminal settings (termios), and back.
#pragma once

#include "platform/comm.h"

namespace plat::comm {

// The settings a port starts with: 9600 baud, 8 data bits, no parity, one stop bit, no flow
// control, DTR and RTS on, binary.
DCB default_dcb();

// Puts the line into raw mode with the DCB's rate, framing and flow control.
// 0 on success, else the error code (ERROR_INVALID_PARAMETER for settings the line cannot
// take; the line then keeps its earlier settings).
DWORD apply_dcb(int fd, const DCB& dcb);

// Overlays the fields that the line itself holds (rate, flow control, XON/XOFF characters)
// on `dcb`, which keeps the rest of what was last set.
void read_dcb(int fd, DCB& dcb);

// Whether a rate is one the host lines take.
bool is_supported_rate(DWORD baud);

}  // namespace plat::comm
