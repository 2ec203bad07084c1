// Base of the search handles that FindClose closes (file and partition searches).
#pragma once

#include "platform/sys/kernel_object.h"

namespace plat::fs {

class SearchObject : public KernelObject {};

}  // namespace plat::fs
