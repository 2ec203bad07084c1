// Puts the simulated chip of the fuzz profile back to fully erased between inputs: a second
// shared mapping of the profile's nand.img, on which every block that is not all 0xFF is
// erased again, and a fresh chip on the bus (its registers, counters and bad-block set).
#pragma once

#include <cstdint>
#include <memory>

#include "nand_image.h"
#include "platform/sys/device_profile.h"

namespace fuzz_support {

class FlashReset {
 public:
  // Creates the erased image when missing and puts the chip of `profile` on the bus.
  explicit FlashReset(std::shared_ptr<plat::DeviceProfile> profile);
  // Erases what the last input left in blocks first..last and attaches a fresh chip; the
  // number of blocks erased.
  unsigned reset(uint32_t first = 0, uint32_t last = 1023);
  // Raw access for targets that lay out a flash image themselves.
  uint8_t* page(uint32_t row) { return image_->page(row); }

 private:
  std::shared_ptr<plat::DeviceProfile> profile_;
  std::unique_ptr<sim::nand::NandImage> image_;
};

}  // namespace fuzz_support
