// The floor of ZIP extraction: zlib alone over an archive's deflate streams, found once
// through minizip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "platform/windows.h"

namespace bench {

// Where one entry's data lies in the archive.
struct Stream {
  size_t offset;
  size_t packed;
  size_t unpacked;
  int method;  // 0 stored, 8 deflated
  uint32_t crc;
};

// The streams of every entry with data, in archive order.
std::vector<Stream> FindStreams(std::vector<BYTE>& archive);

// Inflates (or, when stored, copies) one entry into `chunk` piece by piece; with `withCrc`
// the CRC-32 of its bytes goes into *crc. False when a deflate stream does not end.
bool InflateStream(const std::vector<BYTE>& archive, const Stream& s, std::vector<BYTE>& chunk, z_stream& z,
                   bool withCrc, uLong* crc);

struct RawInflateTotals {
  uint64_t entries = 0;
  uint64_t bytes = 0;
};

// Inflates every entry once into a chunk of `chunkBytes` and checks its CRC-32; false when a
// stream does not inflate or its CRC differs.
bool InflateAll(std::vector<BYTE>& archive, RawInflateTotals* totals, size_t chunkBytes = 16384);

}  // namespace bench
