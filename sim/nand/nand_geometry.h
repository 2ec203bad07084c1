// Geometry and register window of the simulated large-page NAND chip.
#pragma once

#include <cstdint>

namespace sim::nand {

constexpr uint32_t kBlocks = 1024;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kPages = kBlocks * kPagesPerBlock;
constexpr uint32_t kDataBytes = 2048;
constexpr uint32_t kSpareBytes = 64;
constexpr uint32_t kPageBytes = kDataBytes + kSpareBytes;
constexpr uint64_t kImageBytes = uint64_t{kPages} * kPageBytes;

// The NAND interface registers.
constexpr uint64_t kRegisterBase = 0x9C000000;
constexpr uint32_t kRegisterWindow = 32;
constexpr uint32_t kDataPort = 0x00;
constexpr uint32_t kCommandReg = 0x10;
constexpr uint32_t kAddressReg = 0x18;

}  // namespace sim::nand
