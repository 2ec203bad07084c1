/*
 * Builds byte strings of the download protocol and the images to send with it. Pattern() makes
 * repeatable bytes, PatchedImage() fills in the header over them, BlockFrames() cuts an image into
 * blocks and Frame() wraps each one. The escaping and the checksum are worked out here, with the
 * constants of pmc_wire.h.
 */
#include "wire_frames.h"

#include <zlib.h>

#include <algorithm>

#include "pmc_wire.h"

namespace sim_pmc_test {

using namespace sim::pmc;

std::string Frame(uint8_t command, const std::vector<uint8_t>& data, uint8_t sum_error) {
  std::string out;
  auto put = [&out](uint8_t b) {
    // 0x85 goes out as 0x80 0x05; the start, the command and the end are written as they are.
    if (b >= 0x80 && b <= 0x8F) {
      out += static_cast<char>(0x80);
      out += static_cast<char>(b - 0x80);
    } else {
      out += static_cast<char>(b);
    }
  };
  out += static_cast<char>(kFrameStart);
  out += static_cast<char>(command);
  unsigned sum = kFrameStart + command + kFrameEnd;
  for (uint8_t b : data) {
    sum += b;
    put(b);
  }
  // With no sum_error, start, command, unescaped data, checksum and end add up to 0 modulo 256. A
  // sum already at a multiple gives 256, which the cast cuts to 0.
  put(static_cast<uint8_t>(256 - sum % 256 + sum_error));
  out += static_cast<char>(kFrameEnd);
  return out;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<uint8_t>((x >> 24) ^ i);
  }
  return out;
}

std::vector<uint8_t> PatchedImage(size_t size, uint32_t seed) {
  std::vector<uint8_t> image = Pattern(size, seed);
  // The header is left out of the CRC, so filling in its fields afterwards does not change it.
  // size must be at least kHeaderBytes.
  uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), image.data() + kHeaderBytes,
                                             static_cast<uInt>(size - kHeaderBytes)));
  for (int i = 0; i < 4; ++i) {
    image[kHeaderSizeOffset + i] = static_cast<uint8_t>(size >> (8 * i));
    image[kHeaderCrcOffset + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  return image;
}

std::vector<std::string> BlockFrames(const std::vector<uint8_t>& image) {
  std::vector<std::string> frames;
  for (size_t pos = 0; pos < image.size(); pos += kBlockBytes) {
    // A remainder of exactly one block is the last one too: for 2048 bytes the frame at 1024 ends
    // the image, with no padding.
    bool last = image.size() - pos <= kBlockBytes;
    std::vector<uint8_t> block(kBlockBytes, 0xFF);
    std::copy(image.begin() + pos, image.begin() + std::min(image.size(), pos + kBlockBytes), block.begin());
    frames.push_back(Frame(last ? kCmdDataLast : kCmdData, block));
  }
  return frames;
}

}  // namespace sim_pmc_test
