// Windows of virtual addresses that MmMapIoSpace hands out, each standing for a physical
// range of the register bus.
#pragma once

#include <cstdint>

namespace plat::kernel {

// The physical address behind [address, address + length) of one window; false when the
// bytes do not lie inside a single mapped window.
bool physical_of(const volatile void* address, uint32_t length, uint64_t* physical);

}  // namespace plat::kernel
