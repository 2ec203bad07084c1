// Host errno values as the device's error codes.
#pragma once

#include "platform/types.h"

namespace plat::fs {

DWORD error_from_errno(int err);
// Sets the last error from errno and returns FALSE, for one-line failure paths.
BOOL fail_errno(int err);
BOOL fail(DWORD error);

}  // namespace plat::fs
