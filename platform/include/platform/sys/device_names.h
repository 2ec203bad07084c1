// Device names that CreateFileW opens instead of files ("COM3:"): each subsystem that serves
// such names registers an opener for its prefix.
#pragma once

#include <functional>
#include <string>

#include "platform/types.h"

namespace plat::device_names {

// Called with the whole name ("COM3:"); returns a handle, or INVALID_HANDLE_VALUE with the
// last error set.
using Opener = std::function<HANDLE(const std::u16string& name, DWORD access, DWORD flags)>;

// Registers the opener of names that start with `prefix` (letters compared without case)
// and end with ':'. Replaces an earlier opener of the same prefix; an empty opener removes it.
void register_opener(const std::u16string& prefix, Opener opener);

// The opener for `path`, or an empty function when no registered device matches.
Opener find(const WCHAR* path);

}  // namespace plat::device_names
