// Names of synchronisation objects, shared by every process on one device profile.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/sys/kernel_object.h"

namespace plat::named {

// Finds the object of `kind` and `name` of this process, or makes one with `make`.
// `existed` tells whether the name was already in use, in this process or in another
// process on the same device profile. Returns null when the name is held by an object of
// another kind (ERROR_INVALID_HANDLE, as the device answers).
std::shared_ptr<KernelObject> open(const std::string& kind, const std::u16string& name,
                                   const std::function<std::shared_ptr<KernelObject>()>& make,
                                   bool* existed);

}  // namespace plat::named
