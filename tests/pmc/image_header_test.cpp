// The image header fields: size and the CRC-32 of the bytes after the header.
#include <gtest/gtest.h>

#include <vector>

#include "pmc_protocol.h"

namespace {

// The CRC of IEEE 802.3, bit by bit, as a check on the table-driven one.
DWORD BitwiseCrc32(const BYTE* data, size_t n) {
  // Starting at all ones and inverting at the end, as the standard asks, makes leading zero bytes
  // count; for no data at all the result is 0.
  DWORD crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

DWORD Le32(const std::vector<BYTE>& b, size_t at) {
  // The top byte is widened first: as an int, a value of 0x80 or more would be shifted into the
  // sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

TEST(PatchImageHeaderTest, FillsSizeAndCrcLittleEndianAndNothingElse) {
  // 32 is the header alone, so its CRC covers no bytes.
  for (DWORD size : {32u, 33u, 1000u, 3000u, 65536u}) {
    std::vector<BYTE> image(size);
    for (DWORD i = 0; i < size; ++i) image[i] = static_cast<BYTE>(i * 7 + 3);
    std::vector<BYTE> before = image;
    ASSERT_TRUE(PmcProtocol::PatchImageHeader(image.data(), size)) << size;
    EXPECT_EQ(Le32(image, 8), size);
    EXPECT_EQ(Le32(image, 12), BitwiseCrc32(before.data() + 32, size - 32)) << size;
    for (DWORD i = 0; i < size; ++i) {
      if (i < 8 || i >= 16) {
        ASSERT_EQ(image[i], before[i]) << size << " byte " << i;
      }
    }
  }
}

TEST(PatchImageHeaderTest, KnownCheckValue) {
  std::vector<BYTE> image(32, 0);
  const char digits[] = "123456789";
  // digits + 9 leaves out the terminating zero, so the size is 32 + 9 = 41.
  image.insert(image.end(), digits, digits + 9);
  ASSERT_TRUE(PmcProtocol::PatchImageHeader(image.data(), static_cast<DWORD>(image.size())));
  EXPECT_EQ(Le32(image, 12), 0xCBF43926u);
  EXPECT_EQ(image[8], 41);
}

TEST(PatchImageHeaderTest, RefusesAnImageShorterThanItsHeader) {
  std::vector<BYTE> image(31, 0xAA);
  EXPECT_FALSE(PmcProtocol::PatchImageHeader(image.data(), 31));
  EXPECT_EQ(image, std::vector<BYTE>(31, 0xAA));
  EXPECT_FALSE(PmcProtocol::PatchImageHeader(nullptr, 100));
}

}  // namespace
