// NandEcc::Compute: the parity word of a 512-byte part, worked out over 32-bit words.
//
// The part is read as 128 little-endian words in 16 groups of eight. A byte's index is
// b = 4w + q (w: word, q: byte within the word) and w = 8g + i (g: group, i: position in the
// group). The parities of the index bits come from: b bits 0-1: byte lanes of the XOR of all
// words (A); b bits 2-4: the XOR of the words whose i has bit 0, 1 or 2 set (W1, W2, W4);
// b bits 5-8: G, the XOR of the numbers of the groups whose XOR has odd parity; the bit
// index k: bit lanes of A. T, the overall parity, toggles with every odd group. Four groups
// are worked on at once in the lanes of a vector.
#include <bit>
#include <cstring>

#include "nand_ecc.h"

static_assert(std::endian::native == std::endian::little,
              "the part is read as little-endian words");

namespace {

// Four 32-bit lanes; GCC and Clang vector extensions (plain SSE2 on x86-64).
using Lanes = uint32_t __attribute__((vector_size(16)));

#if defined(__clang__)
#define ECC_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#else
#define ECC_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle(a, b, Lanes{i, j, k, l})
#endif

constexpr int kWords = NandEcc::kPartBytes / 4;
constexpr int kGroupWords = 8;
constexpr int kGroups = kWords / kGroupWords;
constexpr int kGroupsPerBatch = 4;

// Lanes of a word that hold bytes whose index has bit 0 / bit 1 set (q = 1, 3 / q = 2, 3).
constexpr uint32_t kByteIndexBit0 = 0xFF00FF00u;
constexpr uint32_t kByteIndexBit1 = 0xFFFF0000u;
// Bits whose position within their byte has bit 0 / 1 / 2 set.
constexpr uint32_t kBitIndexMasks[3] = {0xAAAAAAAAu, 0xCCCCCCCCu, 0xF0F0F0F0u};


inline Lanes Load(const BYTE* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Each lane's parity in its bit 0.
inline Lanes LaneParity(Lanes v) {
  v ^= v >> 16;
  v ^= v >> 8;
  v ^= v >> 4;
  v ^= v >> 2;
  v ^= v >> 1;
  return v & 1;
}

// Lane i: the XOR of the four lanes of v[i].
inline Lanes LaneSums(Lanes v0, Lanes v1, Lanes v2, Lanes v3) {
  Lanes a = ECC_SHUFFLE(v0, v1, 0, 4, 1, 5) ^ ECC_SHUFFLE(v0, v1, 2, 6, 3, 7);
  Lanes b = ECC_SHUFFLE(v2, v3, 0, 4, 1, 5) ^ ECC_SHUFFLE(v2, v3, 2, 6, 3, 7);
  return ECC_SHUFFLE(a, b, 0, 1, 4, 5) ^ ECC_SHUFFLE(a, b, 2, 3, 6, 7);
}

inline uint32_t Fold(Lanes v) { return v[0] ^ v[1] ^ v[2] ^ v[3]; }

// Parity of the four bytes of a word whose bits are all in bit 0 of their byte.
inline uint32_t ByteBitsParity(uint32_t v) { return (v * 0x01010101u) >> 24 & 1; }

struct Accumulators {
  Lanes columnsLow = {};   // XOR of the words at positions 0-3 of every group
  Lanes columnsHigh = {};  // ... at positions 4-7
  Lanes groupXor[kGroupsPerBatch];  // batch b, lane j: the XOR of group 4b + j
};

// Groups 4b .. 4b + 3.
inline void AddBatch(Accumulators& acc, const BYTE* part, int b) {
  constexpr int kGroupBytes = kGroupWords * 4;
  const BYTE* groups = part + b * kGroupsPerBatch * kGroupBytes;
  Lanes groupXor[kGroupsPerBatch];
#pragma GCC unroll 4
  for (int j = 0; j < kGroupsPerBatch; ++j) {
    const Lanes low = Load(groups + j * kGroupBytes), high = Load(groups + j * kGroupBytes + 16);
    acc.columnsLow ^= low;
    acc.columnsHigh ^= high;
    groupXor[j] = low ^ high;
  }
  acc.groupXor[b] = LaneSums(groupXor[0], groupXor[1], groupXor[2], groupXor[3]);
}

// The parities of the 16 group XORs, one in bit 0 of each byte: byte k of lane j holds
// group j (k = 0), 8 + j (k = 1), 4 + j (k = 2) or 12 + j (k = 3).
inline Lanes GroupParities(const Lanes (&g)[kGroupsPerBatch]) {
  const Lanes f0 = g[0] ^ (g[0] >> 16), f1 = g[1] ^ (g[1] >> 16);
  const Lanes f2 = g[2] ^ (g[2] >> 16), f3 = g[3] ^ (g[3] >> 16);
  Lanes a = (f0 & 0xFFFF) | (f1 << 16);  // halves: groups j, 4 + j
  Lanes b = (f2 & 0xFFFF) | (f3 << 16);  // halves: groups 8 + j, 12 + j
  a ^= a >> 8;
  b ^= b >> 8;
  Lanes bytes = (a & 0x00FF00FF) | ((b & 0x00FF00FF) << 8);
  bytes ^= bytes >> 4;
  bytes ^= bytes >> 2;
  bytes ^= bytes >> 1;
  return bytes & 0x01010101;
}

constexpr uint32_t kEvenBits = 0x555555u;

// An unaligned part into the aligned buffer, a vector at a time (GCC would otherwise turn the
// loop into a library copy that costs more than the code itself).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
inline void CopyPart(BYTE* to, const BYTE* from) {
#pragma GCC unroll 8
  for (DWORD i = 0; i < NandEcc::kPartBytes; i += sizeof(Lanes)) {
    const Lanes v = Load(from + i);
    std::memcpy(to + i, &v, sizeof v);
  }
}

}  // namespace

void NandEcc::Compute(BYTE* ecc, const BYTE* part) {
  alignas(16) BYTE aligned[kPartBytes];
  if (reinterpret_cast<uintptr_t>(part) % 4 != 0) {
    CopyPart(aligned, part);
    part = aligned;
  }

  Accumulators acc;
#pragma GCC unroll 4
  for (int b = 0; b < kGroups / kGroupsPerBatch; ++b) AddBatch(acc, part, b);

  // A (all lanes), W1, W2, W4 from the column accumulators: position i of the group is
  // lane i of columnsLow (i < 4) or lane i - 4 of columnsHigh.
  const Lanes& c = acc.columnsLow;
  const Lanes& d = acc.columnsHigh;
  const Lanes e = c ^ d;                     // lane i: positions i and 4 + i
  Lanes all = e ^ ECC_SHUFFLE(e, e, 2, 3, 0, 1);
  all ^= ECC_SHUFFLE(all, all, 1, 0, 3, 2);  // A in every lane
  Lanes high = d ^ ECC_SHUFFLE(d, d, 2, 3, 0, 1);
  high ^= ECC_SHUFFLE(high, high, 1, 0, 3, 2);  // W4 (positions 4-7) in every lane
  // W1 = positions 1, 3, 5, 7; W2 = positions 2, 3, 6, 7.
  const Lanes w12 = ECC_SHUFFLE(e, e, 1, 2, 0, 0) ^ ECC_SHUFFLE(e, e, 3, 3, 0, 0);

  // The odd positions of P: P bit 2j + 1 is the parity of the bits whose byte index has
  // bit j set; P bits 19, 21, 23 those of the bits whose bit index has bit 0, 1, 2 set.
  const Lanes fromA = LaneParity(all & Lanes{kByteIndexBit0, kByteIndexBit1, kBitIndexMasks[0],
                                             kBitIndexMasks[1]});
  const Lanes w = ECC_SHUFFLE(w12, high, 0, 1, 4, 4);  // W1, W2, W4, -
  const Lanes fromW = LaneParity((w & Lanes{~0u, ~0u, ~0u, 0}) |
                                 (all & Lanes{0, 0, 0, kBitIndexMasks[2]}));
  const Lanes placed = (-fromA & Lanes{1u << 1, 1u << 3, 1u << 19, 1u << 21}) |
                       (-fromW & Lanes{1u << 5, 1u << 7, 1u << 9, 1u << 23});

  // G: the XOR of the numbers of the groups with odd parity, bit by bit (P bits 11, 13,
  // 15, 17); T toggles with each of those groups.
  const Lanes odd = GroupParities(acc.groupXor);
  const uint32_t oddAll = Fold(odd);
  const uint32_t T = ByteBitsParity(oddAll);
  const uint32_t G = ByteBitsParity(odd[1] ^ odd[3]) |                // g bit 0: j odd
                     ByteBitsParity(odd[2] ^ odd[3]) << 1 |           // g bit 1: j >= 2
                     ByteBitsParity((oddAll >> 16) & 0x0101) << 2 |   // g bit 2: 4 + j, 12 + j
                     ByteBitsParity((oddAll >> 8) & 0x010001) << 3;   // g bit 3: 8 + j, 12 + j

  const uint32_t oddBits = placed[0] | placed[1] | placed[2] | placed[3] | (G & 1) << 11 |
                           (G & 2) << 12 | (G & 4) << 13 | (G & 8) << 14;
  // Even position 2i: P bit 2i + 1 XOR T.
  const uint32_t evenBits = ((oddBits >> 1) ^ (T ? kEvenBits : 0)) & kEvenBits;
  const uint32_t p = ~(oddBits | evenBits);
  ecc[0] = static_cast<BYTE>(p);
  ecc[1] = static_cast<BYTE>(p >> 8);
  ecc[2] = static_cast<BYTE>(p >> 16);
}
