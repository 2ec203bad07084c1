#include "flash_reset.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nand_bus_attach.h"
#include "nand_geometry.h"

namespace fuzz_support {

using namespace sim::nand;

FlashReset::FlashReset(std::shared_ptr<plat::DeviceProfile> profile) : profile_(std::move(profile)) {
  std::string error;
  image_ = NandImage::open(profile_->nand_image(), NandImage::Mode::kReadWrite, &error);
  if (!image_) {
    std::fprintf(stderr, "flash image: %s\n", error.c_str());
    std::abort();
  }
  attach_to_bus(profile_);
}

unsigned FlashReset::reset(uint32_t firstBlock, uint32_t lastBlock) {
  detach_from_bus();
  static const std::vector<uint8_t> erased(size_t{kPagesPerBlock} * kPageBytes, 0xFF);
  unsigned erases = 0;
  for (uint32_t block = firstBlock; block <= lastBlock && block < kBlocks; ++block) {
    uint8_t* first = image_->page(block * kPagesPerBlock);
    if (std::memcmp(first, erased.data(), erased.size()) == 0) continue;
    std::memset(first, 0xFF, erased.size());
    ++erases;
  }
  attach_to_bus(profile_);
  return erases;
}

}  // namespace fuzz_support
