/*
 * Checks the 3-byte code that guards each 512-byte part of a sector, and what is done when a
 * stored code and a computed one disagree. Compute is first tied to fixed vectors and to the
 * bitwise reference, and the later tests build on it. They take a part, keep its code as the
 * stored one, flip bits in a copy, compute again and hand both codes and the copy to Correct. The
 * sector tests do the same for four parts through CheckSector. Random data comes from fixed seeds,
 * so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "ecc_reference.h"
#include "nand_ecc.h"
#include "nand_ecc_syndrome.h"
#include "platform/sys/debug_log.h"

namespace {

using Code = std::array<uint8_t, 3>;
using Part = std::array<uint8_t, 512>;

Code Compute(const uint8_t* part) {
  Code c{};
  NandEcc::Compute(c.data(), part);
  return c;
}

// The standard fixes the output of std::mt19937 for a given seed, so the same seed gives the same
// part on every platform. The low 8 bits of each number are used.
Part RandomPart(uint32_t seed) {
  std::mt19937 rng(seed);
  Part p;
  for (auto& b : p) b = static_cast<uint8_t>(rng());
  return p;
}

// Quiet mode is global to the debug log, so TearDown has to switch it off again or it would carry
// over into tests that follow.
class NandEccTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::debug_log::set_quiet(true); }
  void TearDown() override { plat::debug_log::set_quiet(false); }
};

struct Vector {
  const char* name;
  std::vector<std::pair<int, uint8_t>> bytes;  // index, value; the rest is `fill`
  uint8_t fill;
  Code code;
};

// Every set data bit toggles one bit in each of 12 pairs, and the result is inverted. Bit 0 of
// byte 0 has only zero address bits, so it toggles the lower bit of each pair: 0x555555, inverted
// 0xAAAAAA. Moving to byte 1 changes pair 0 alone, and the first code byte becomes 0xA9. In a part
// full of 0xFF everything toggles an even number of times, so the code equals that of a part full
// of zeros.
TEST_F(NandEccTest, KnownVectors) {
  const Vector vectors[] = {
      {"all 0x00", {}, 0x00, {0xFF, 0xFF, 0xFF}},
      {"all 0xFF", {}, 0xFF, {0xFF, 0xFF, 0xFF}},
      {"byte 0 = 0x01", {{0, 0x01}}, 0x00, {0xAA, 0xAA, 0xAA}},
      {"byte 1 = 0x01", {{1, 0x01}}, 0x00, {0xA9, 0xAA, 0xAA}},
      {"byte 0 = 0x02", {{0, 0x02}}, 0x00, {0xAA, 0xAA, 0xA6}},
      {"byte 511 = 0x80", {{511, 0x80}}, 0x00, {0x55, 0x55, 0x55}},
      {"abc", {{0, 'a'}, {1, 'b'}, {2, 'c'}}, 0x00, {0xFC, 0xFF, 0xC3}},
  };
  for (const Vector& v : vectors) {
    Part part;
    part.fill(v.fill);
    for (auto [i, value] : v.bytes) part[i] = value;
    EXPECT_EQ(Compute(part.data()), v.code) << v.name;
  }
}

// seed % 4 runs through the offsets 0 to 3, so each one is tried with 16 different parts.
TEST_F(NandEccTest, WordWiseComputeEqualsBitwiseDefinitionAtAnyAlignment) {
  std::vector<uint8_t> buffer(512 + 8);
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    Part part = RandomPart(seed);
    const size_t offset = seed % 4;  // unaligned parts go through the aligned copy
    std::copy(part.begin(), part.end(), buffer.begin() + offset);
    EXPECT_EQ(Compute(buffer.data() + offset), nand_test::ReferenceEcc(part.data()))
        << "seed " << seed << " offset " << offset;
  }
}

// Goes through all 4096 data bits. Besides the repaired data, it checks the two optional outputs:
// the index of the byte within the part, and the byte's value after the repair.
TEST_F(NandEccTest, EverySingleDataBitFlipIsCorrectedAtItsByteAndBit) {
  const Part original = RandomPart(7);
  const Code stored = Compute(original.data());
  for (int b = 0; b < 512; ++b) {
    for (int k = 0; k < 8; ++k) {
      Part read = original;
      read[b] ^= static_cast<uint8_t>(1u << k);
      // 9999 is outside 0 to 511, so a matching index must have been written by Correct.
      DWORD index = 9999;
      BYTE value = 0;
      Code computed = Compute(read.data());
      ASSERT_EQ(NandEcc::Correct(computed.data(), stored.data(), read.data(), &index, &value),
                NANDECC_CORRECTED) << "byte " << b << " bit " << k;
      ASSERT_EQ(index, static_cast<DWORD>(b));
      ASSERT_EQ(value, original[b]);
      ASSERT_EQ(read, original) << "byte " << b << " bit " << k;
    }
  }
}

TEST_F(NandEccTest, CorrectionReportsByteAndBitInItsMessages) {
  Part original = RandomPart(3);
  const Code stored = Compute(original.data());
  Part read = original;
  read[300] ^= 1u << 5;
  const Code computed = Compute(read.data());
  plat::debug_log::LineWaiter log;
  EXPECT_EQ(NandEcc::Correct(computed.data(), stored.data(), read.data()), NANDECC_CORRECTED);
  EXPECT_TRUE(log.seen("RESULT : one bit error"));
  EXPECT_TRUE(log.seen("byte = 300, bit = 5"));
  char line[64];
  // Correct has already repaired read[300] by now, so the corrupted value is made again by
  // flipping bit 5 back.
  std::snprintf(line, sizeof line, "corrupted = %x, corrected = %x", read[300] ^ (1u << 5), read[300]);
  EXPECT_TRUE(log.seen(line)) << log.all_text();
}

// A single differing code bit means that the code was damaged and not the data. Correct reports it
// apart from the other results and leaves the data as it is, yet CheckSector still rejects the
// sector.
TEST_F(NandEccTest, EveryStoredCodeBitFlipIsACodeErrorAndTheSectorIsRejected) {
  const Part original = RandomPart(11);
  const Code computed = Compute(original.data());
  for (int bit = 0; bit < 24; ++bit) {
    Code stored = computed;
    stored[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    Part read = original;
    EXPECT_EQ(NandEcc::Correct(computed.data(), stored.data(), read.data()), NANDECC_CODE_BIT_ERROR)
        << "code bit " << bit;
    EXPECT_EQ(read, original) << "data must not change";

    std::vector<uint8_t> sector(2048);
    std::copy(original.begin(), original.end(), sector.begin() + 1024);  // part 2
    // The other three parts are zeros with matching codes, so a rejection can only come from part
    // 2. Its code starts at byte 3 * 2 = 6; code bit 13, for example, is bit 5 of storedCodes[7].
    std::array<uint8_t, 12> codes{}, storedCodes{};
    for (int k = 0; k < 4; ++k) NandEcc::Compute(codes.data() + 3 * k, sector.data() + 512 * k);
    storedCodes = codes;
    storedCodes[6 + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(NandEcc::CheckSector(9, sector.data(), codes.data(), storedCodes.data()));
  }
}

// The syndrome of a set of flipped data bits is the XOR of their single-bit syndromes.
std::vector<uint32_t> SingleBitSyndromes() {
  // The inversion at the end of the code is the same in both, so XOR with the code of a zero part
  // removes it and leaves only the effect of the one bit. Entry i stands for bit i % 8 of byte i /
  // 8.
  Part zero{};
  const Code base = Compute(zero.data());
  std::vector<uint32_t> s(4096);
  for (int i = 0; i < 4096; ++i) {
    Part p{};
    p[i / 8] = static_cast<uint8_t>(1u << (i % 8));
    Code c = Compute(p.data());
    s[i] = (c[0] ^ base[0]) | (c[1] ^ base[1]) << 8 | (c[2] ^ base[2]) << 16;
  }
  return s;
}

// Tries all 8,386,560 pairs, which is practical because XOR of two table entries replaces a
// Compute call. A single flip sets exactly one bit in every pair of the syndrome, so two of them
// combine to both or neither in each pair, never to the pattern of one flip.
TEST_F(NandEccTest, NoPairOfFlippedDataBitsIsEverTakenForOne) {
  const std::vector<uint32_t> single = SingleBitSyndromes();
  for (int i = 0; i < 4096; ++i)
    for (int j = i + 1; j < 4096; ++j)
      ASSERT_NE(nand_ecc::ClassifySyndrome(single[i] ^ single[j]).kind,
                nand_ecc::SyndromeKind::kDataBit) << "bits " << i << " and " << j;
}

TEST_F(NandEccTest, TwoFlippedDataBitsAreUncorrectableAndLeaveTheDataAlone) {
  const Part original = RandomPart(5);
  const Code stored = Compute(original.data());
  std::mt19937 rng(99);
  // The fixed pairs cover neighbouring bits of one byte, the two ends of the part, bits 0 and 7 of
  // byte 300, and the same bit in bytes 1 and 511.
  const std::pair<int, int> fixed[] = {{0, 1}, {0, 4095}, {2400, 2407}, {8, 4088}};
  std::vector<std::pair<int, int>> pairs(std::begin(fixed), std::end(fixed));
  while (pairs.size() < 400) {
    int a = static_cast<int>(rng() % 4096), b = static_cast<int>(rng() % 4096);
    // Equal numbers are dropped, because flipping one bit twice would leave no error at all.
    if (a != b) pairs.emplace_back(a, b);
  }
  for (auto [a, b] : pairs) {
    Part read = original;
    read[a / 8] ^= static_cast<uint8_t>(1u << (a % 8));
    read[b / 8] ^= static_cast<uint8_t>(1u << (b % 8));
    const Part corrupted = read;
    Code computed = Compute(read.data());
    EXPECT_EQ(NandEcc::Correct(computed.data(), stored.data(), read.data()), NANDECC_UNCORRECTABLE)
        << "bits " << a << " and " << b;
    EXPECT_EQ(read, corrupted);
  }
}

// One flipped data bit plus two flipped code bits can leave twelve syndrome bits with pair 0
// split but another pair not split: no single bit explains that, so nothing is "corrected".
TEST_F(NandEccTest, TwelveBitSyndromeThatIsNotOneBitIsNotCorrected) {
  const Part original = RandomPart(21);
  Part read = original;
  read[100] ^= 1u << 3;
  const Code computed = Compute(read.data());
  Code stored = Compute(original.data());
  const Code clean = stored;
  const uint32_t s = (computed[0] ^ stored[0]) | (computed[1] ^ stored[1]) << 8 |
                     (computed[2] ^ stored[2]) << 16;
  // Pair 3 (bits 6, 7) gets both bits, pair 5 (bits 10, 11) none.
  const int setInPair3 = (s >> 6) & 1 ? 6 : 7, unsetInPair3 = 13 - setInPair3;
  // One data flip leaves exactly one bit set in each pair, so testing the lower bit tells which of
  // the two it is. In pair 3 the other bit is 13 minus the set one, as 6 + 7 = 13.
  const int setInPair5 = (s >> 10) & 1 ? 10 : 11;
  // Flipping a stored bit toggles the same syndrome bit. One is added and one removed, so the
  // count stays 12 + 1 - 1 = 12, and a check that only counted bits would take this for a single
  // flip.
  for (int bit : {unsetInPair3, setInPair5}) stored[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
  ASSERT_NE(stored, clean);
  const Part corrupted = read;
  EXPECT_EQ(NandEcc::Correct(computed.data(), stored.data(), read.data()), NANDECC_UNCORRECTABLE);
  EXPECT_EQ(read, corrupted);
}

// Holds one random sector with its four codes as they would be stored. Tests damage a copy and
// leave sector_ as the reference to compare with.
class NandEccSectorTest : public NandEccTest {
 protected:
  void SetUp() override {
    NandEccTest::SetUp();
    std::mt19937 rng(42);
    for (auto& b : sector_) b = static_cast<uint8_t>(rng());
    for (int k = 0; k < 4; ++k) NandEcc::Compute(stored_.data() + 3 * k, sector_.data() + 512 * k);
  }
  // Computes the codes of the data as it was read and checks them against the stored ones. The
  // data is passed by reference because CheckSector repairs it in place.
  BOOL Check(std::array<uint8_t, 2048>& data) {
    std::array<uint8_t, 12> computed{};
    for (int k = 0; k < 4; ++k) NandEcc::Compute(computed.data() + 3 * k, data.data() + 512 * k);
    return NandEcc::CheckSector(0x2A, data.data(), computed.data(), stored_.data());
  }
  std::array<uint8_t, 2048> sector_{};
  std::array<uint8_t, 12> stored_{};
};

TEST_F(NandEccSectorTest, MatchingSectorIsAcceptedWithoutAnyMessage) {
  plat::debug_log::LineWaiter log;
  auto data = sector_;
  EXPECT_TRUE(Check(data));
  EXPECT_EQ(data, sector_);
  EXPECT_EQ(log.all_text(), "");
}

// The flips are at bytes 0, 529, 1058 and 1587, with bits 0 to 3: a different place in each part,
// so a correction applied at the wrong part offset would be noticed.
TEST_F(NandEccSectorTest, OneFlipPerPartIsCorrectedInEveryPart) {
  auto data = sector_;
  for (int k = 0; k < 4; ++k) data[512 * k + 17 * k] ^= static_cast<uint8_t>(1u << k);
  plat::debug_log::LineWaiter log;
  EXPECT_TRUE(Check(data));
  EXPECT_EQ(data, sector_);
  EXPECT_TRUE(log.seen("FMD: ERROR - ECC Values are different!"));
}

// Bytes 1500 and 1510 both lie in part 2, which covers 1024 to 1535. The sector number 0x2A comes
// from Check and is printed in lower-case hex.
TEST_F(NandEccSectorTest, TwoFlipsInOnePartRejectTheSectorNamingIt) {
  auto data = sector_;
  data[1500] ^= 0x01;
  data[1510] ^= 0x10;
  plat::debug_log::LineWaiter log;
  EXPECT_FALSE(Check(data));
  EXPECT_TRUE(log.seen("FMD: ERROR - Sector data (sector 0x2a) Unable to correct invalid data!"))
      << log.all_text();
}

}  // namespace
