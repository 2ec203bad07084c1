// NandEcc::Correct: the syndrome names the wrong bit directly, no search.
#include <bit>

#include "nand_ecc.h"
#include "nand_ecc_syndrome.h"

namespace nand_ecc {
namespace {

// Turns the XOR of the computed and stored codes into a 24-bit syndrome and acts on it.
// ClassifySyndrome looks only at the bit pattern, while Correct writes the repaired byte, prints
// the messages and maps each kind to a result code.
constexpr int kPairs = 12;
constexpr uint32_t kOddBits = 0xAAAAAAu;   // P bits 1, 3, ..., 23
constexpr uint32_t kEvenBits = 0x555555u;  // P bits 0, 2, ..., 22
constexpr int kByteIndexBits = 9;
constexpr int kBitIndexFirstPair = 9;      // pairs 9..11 hold the bit index

}  // namespace

Syndrome ClassifySyndrome(uint32_t s) {
  const int n = std::popcount(s);
  if (n == 0) return {SyndromeKind::kNone};
  if (n == 1) return {SyndromeKind::kCodeBit};
  // Twelve set bits are necessary but not sufficient: 0x000FFF has twelve, yet its pairs are 11 or
  // 00, so the pair tests below are still needed.
  if (n != kPairs) return {SyndromeKind::kUncorrectable};
  if ((s & 1) == ((s >> 1) & 1)) return {SyndromeKind::kUnpaired};
  // Every pair split exactly once; otherwise more than one bit is wrong.
  if ((((s >> 1) ^ s) & kEvenBits) != kEvenBits) return {SyndromeKind::kUncorrectable};
  const uint32_t odd = s & kOddBits;
  uint32_t byte = 0, bit = 0;
  // The odd bit of pair j is bit j of the byte index. For s = 0x655566, `odd` is 0x200022: bits 1
  // and 5 give byte 5, and bit 21 (pair 10) gives bit 2.
  for (int j = 0; j < kByteIndexBits; ++j) byte |= ((odd >> (2 * j + 1)) & 1) << j;
  for (int m = 0; m < kPairs - kBitIndexFirstPair; ++m)
    bit |= ((odd >> (2 * (kBitIndexFirstPair + m) + 1)) & 1) << m;
  return {SyndromeKind::kDataBit, byte, bit};
}

}  // namespace nand_ecc

int NandEcc::Correct(const BYTE* computed, const BYTE* stored, BYTE* part, DWORD* byteIndex,
                     BYTE* value) {
  using nand_ecc::SyndromeKind;
  // Both codes are complemented parities, so the XOR cancels the complement and leaves just the
  // parities that changed.
  const uint32_t s = (computed[0] ^ stored[0]) | (computed[1] ^ stored[1]) << 8 |
                     (computed[2] ^ stored[2]) << 16;
  const nand_ecc::Syndrome syndrome = nand_ecc::ClassifySyndrome(s);
  switch (syndrome.kind) {
    case SyndromeKind::kNone:
      return NANDECC_OK;
    case SyndromeKind::kCodeBit:
      NKDbgPrintfW(u"NAND ECC :: ECC code 1 bit fail\n");
      return NANDECC_CODE_BIT_ERROR;
    case SyndromeKind::kDataBit: {
      const BYTE corrupted = part[syndrome.byte];
      const BYTE corrected = static_cast<BYTE>(corrupted ^ (1u << syndrome.bit));
      NKDbgPrintfW(u"iCompecc = %d\n", s);
      NKDbgPrintfW(u"RESULT : one bit error\r\n");
      NKDbgPrintfW(u"byte = %d, bit = %d\r\n", syndrome.byte, syndrome.bit);
      NKDbgPrintfW(u"corrupted = %x, corrected = %x\r\n", corrupted, corrected);
      part[syndrome.byte] = corrected;
      if (byteIndex) *byteIndex = syndrome.byte;
      if (value) *value = corrected;
      return NANDECC_CORRECTED;
    }
    case SyndromeKind::kUnpaired:
      return NANDECC_UNCORRECTABLE;
    case SyndromeKind::kUncorrectable:
      break;
  }
  NKDbgPrintfW(u"NAND ECC ERROR :: unrecoverable error\n");
  return NANDECC_UNCORRECTABLE;
}
