// The ECC parity word straight from its bit-by-bit definition, for checking the word-wise
// NandEcc::Compute.
#pragma once

#include <array>
#include <cstdint>

namespace nand_test {

inline std::array<uint8_t, 3> ReferenceEcc(const uint8_t* part) {
  uint32_t p = 0;
  for (uint32_t b = 0; b < 512; ++b) {
    for (uint32_t k = 0; k < 8; ++k) {
      if (!((part[b] >> k) & 1)) continue;
      for (uint32_t j = 0; j < 9; ++j) p ^= 1u << (2 * j + ((b >> j) & 1));
      for (uint32_t m = 0; m < 3; ++m) p ^= 1u << (18 + 2 * m + ((k >> m) & 1));
    }
  }
  p = ~p;
  return {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16)};
}

}  // namespace nand_test
