/*
 * Gathers the blocks of an image into one buffer and judges the whole at the last block. Past
 * kMaxBlocks, add() stores nothing more and raises a flag, which finish() turns into a refusal.
 * Each way out of finish() goes through reset(), so the next image starts from an empty buffer.
 */
#include "image_collector.h"

#include <zlib.h>

#include <cstdio>

#include "pmc_wire.h"

namespace sim::pmc {
namespace {

uint32_t read_le32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return v;
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

}  // namespace

void ImageCollector::reset() {
  data_.clear();
  blocks_ = 0;
  overflow_ = false;
}

void ImageCollector::add(const std::vector<uint8_t>& block) {
  if (blocks_ >= kMaxBlocks) {
    overflow_ = true;
    return;
  }
  data_.insert(data_.end(), block.begin(), block.end());
  ++blocks_;
}

ImageCheck ImageCollector::finish(const std::vector<uint8_t>& block) {
  add(block);
  ImageCheck check;
  if (overflow_) {
    check.reason = "more than " + std::to_string(kMaxBlocks) + " blocks";
    reset();
    return check;
  }
  // Unchecked reads: the first 16 bytes must be there, which the model ensures by passing on only
  // blocks of kBlockBytes.
  check.size = read_le32(data_, kHeaderSizeOffset);
  check.crc = read_le32(data_, kHeaderCrcOffset);
  size_t last_block_start = data_.size() - block.size();
  // With three blocks of 1024 bytes, sizes 2049 to 3072 pass. The kHeaderBytes minimum keeps the
  // subtraction for the CRC length from wrapping below zero.
  if (check.size <= last_block_start || check.size > data_.size() || check.size < kHeaderBytes) {
    check.reason = "size field " + std::to_string(check.size) + " does not end in block " +
                   std::to_string(blocks_) + " (bytes " + std::to_string(last_block_start + 1) + ".." +
                   std::to_string(data_.size()) + ")";
  } else {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, data_.data() + kHeaderBytes, static_cast<uInt>(check.size - kHeaderBytes));
    if (static_cast<uint32_t>(crc) != check.crc) {
      check.reason = "CRC-32 field " + hex(check.crc) + ", data " + hex(static_cast<uint32_t>(crc));
    } else {
      check.accepted = true;
      check.image.assign(data_.begin(), data_.begin() + check.size);
    }
  }
  reset();
  return check;
}

}  // namespace sim::pmc
