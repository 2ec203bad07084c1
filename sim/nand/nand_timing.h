// Typical times of a 1 Gbit large-page SLC NAND chip on an 8-bit bus. The model never waits:
// it adds these up so that a run can report the device time its operations imply.
#pragma once

#include <cstdint>

namespace sim::nand::timing {

constexpr uint64_t kPageReadNs = 25'000;        // tR: array to data register
constexpr uint64_t kPageProgramNs = 200'000;    // tPROG: data register to array
constexpr uint64_t kBlockEraseNs = 1'500'000;   // tBERS
constexpr uint64_t kResetNs = 5'000;            // tRST while idle
constexpr uint64_t kBusCycleNs = 25;            // tWC / tRC: one command, address or data byte

}  // namespace sim::nand::timing
