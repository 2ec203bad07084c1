// Setting up the comm layer: the launcher and tests call install() once before a program
// opens "COMn:"; the host device behind each number comes from plat::ports (port_map.h).
#pragma once

#include <string>

#include "platform/types.h"

namespace plat::comm {

// Registers the "COM" device-name opener. Calling it again changes nothing.
void install();
// Removes the opener again (tests).
void uninstall();

// Opens `host_path` as a port object and returns its handle (what CreateFileW(u"COMn:")
// does once the number is resolved); INVALID_HANDLE_VALUE with the last error set:
// ERROR_FILE_NOT_FOUND (no such device), ERROR_ACCESS_DENIED (held by another handle or
// program), ERROR_NOT_SUPPORTED (not a terminal device).
HANDLE open_host_port(const std::string& host_path);

// Tests: how many reads and event waits are blocked on the line of the port behind `handle`
// (-1 when it is not a port). A counted read has taken every byte that had arrived, and a
// purge, a mask change or closing the handle now ends its call.
int waiting_calls(HANDLE handle);

}  // namespace plat::comm
