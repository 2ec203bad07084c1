// Host errno values as the device's error codes, for the comm layer.
#pragma once

#include "platform/types.h"

namespace plat::comm {

DWORD error_from_errno(int err);
// Sets the last error and returns FALSE, for one-line failure paths.
BOOL fail(DWORD error);
BOOL fail_errno(int err);

}  // namespace plat::comm
