// What a syndrome (computed code XOR stored code, 24 bits) says about a part.
#pragma once

#include <cstdint>

namespace nand_ecc {

enum class SyndromeKind {
  kNone,          // codes equal
  kCodeBit,       // one code bit differs
  kDataBit,       // one data bit differs: at `byte`, `bit`
  kUnpaired,      // twelve bits set but the byte-index pair 0/1 is not split: no message
  kUncorrectable, // anything else
};

struct Syndrome {
  SyndromeKind kind = SyndromeKind::kNone;
  uint32_t byte = 0;
  uint32_t bit = 0;
};

// A single data-bit error sets exactly one bit of each of the twelve parity pairs; only that
// pattern is corrected.
Syndrome ClassifySyndrome(uint32_t syndrome);

}  // namespace nand_ecc
