// Faults of the host rather than of the device: a read-only file system, no space left, a
// file size limit. The device only sees an error code; the user is told once, in host terms,
// on a "[host]" debug line.
#pragma once

#include <string>

namespace plat::host_faults {

// When `err` (an errno value) is such a fault, writes its "[host]" line the first time this
// kind is seen, "[host] WHAT: cannot write WHERE" (`where` empty: the device's files in the
// profile's fs/ folder), and returns true. Any other value writes nothing and returns false.
bool note(int err, const std::string& where = "");

// A symbolic link in the profile's fs/ folder that leads out of it, which the device is
// refused: "[host] a symbolic link leads out of the device's files: LINK -> TARGET (the
// device gets access denied)", once for each link.
void note_link_out(const std::string& link, const std::string& target);

// Every kind, and every link, may be told again (tests).
void reset();

}  // namespace plat::host_faults
