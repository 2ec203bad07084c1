// Windows of virtual addresses that MmMapIoSpace hands out, each standing for a physical
// range of the register bus.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat::kernel {

struct IoWindow {
  uintptr_t begin = 0;
  uint32_t size = 0;
  uint64_t physical = 0;  // the physical address of `begin`
};

// Changes with every map and unmap: a window looked up under one value stays valid exactly
// while the value does.
extern constinit std::atomic<uint64_t> g_io_windows_generation;

inline uint64_t io_windows_generation() {
  return g_io_windows_generation.load(std::memory_order_acquire);
}

// The window that holds all of [address, address + length), and the generation it was found
// in; false when the bytes do not lie inside a single mapped window.
bool find_io_window(const volatile void* address, uint32_t length, IoWindow* window,
                    uint64_t* generation);

}  // namespace plat::kernel
