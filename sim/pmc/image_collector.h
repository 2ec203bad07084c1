// The blocks of one image as they come, and the check at its last block: the header's size
// must end inside the last block and its CRC-32 must match the bytes from offset 32 to the
// size. The received image is the blocks cut to that size (the 0xFF padding removed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::pmc {

struct ImageCheck {
  bool accepted = false;
  uint32_t size = 0;  // from the header
  uint32_t crc = 0;   // from the header
  std::string reason;  // why it was refused
  std::vector<uint8_t> image;  // accepted: the image without its padding
};

class ImageCollector {
 public:
  // The most the PMC takes in one image; a longer one is refused at its last block.
  static constexpr size_t kMaxBlocks = 4096;

  // Adds a CMD_DATA block.
  void add(const std::vector<uint8_t>& block);
  // Adds the last block, checks the image and starts over.
  ImageCheck finish(const std::vector<uint8_t>& block);
  void reset();
  // Blocks held so far.
  size_t blocks() const { return blocks_; }

 private:
  std::vector<uint8_t> data_;
  size_t blocks_ = 0;
  bool overflow_ = false;
};

}  // namespace sim::pmc
