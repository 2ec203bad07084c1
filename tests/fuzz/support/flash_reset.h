// Puts the simulated chip of the fuzz profile back to fully erased between inputs: a second
// shared mapping of the profile's nand.img, on which every block the last input's chip erased
// or programmed is erased again, and a fresh chip on the bus (its registers, counters and
// bad-block set). The chip reports each erase and program it makes, so only those blocks are
// compared and erased; that every one that got through was reported is checked against the
// chip's counters.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "nand_chip.h"
#include "nand_geometry.h"
#include "nand_image.h"
#include "platform/sys/device_profile.h"

namespace fuzz_support {

class FlashReset {
 public:
  // Creates the erased image when missing and puts the chip of `profile` on the bus.
  explicit FlashReset(std::shared_ptr<plat::DeviceProfile> profile);
  // Erases what the last input's chip left and attaches a fresh chip; the number of blocks
  // erased. Aborts when the chip passed more erases and programs than it reported.
  unsigned reset();
  // Raw access for targets that lay out a flash image themselves.
  uint8_t* page(uint32_t row) { return image_->page(row); }

 private:
  // The chip of the profile as the launchers open it, with every erase and program noted.
  void attach();

  std::shared_ptr<plat::DeviceProfile> profile_;
  std::unique_ptr<sim::nand::NandImage> image_;
  struct Changes {
    std::mutex mutex;
    // Erased or programmed since the chip was opened, by block: made once, so that noting an
    // operation allocates nothing.
    std::vector<bool> blocks = std::vector<bool>(sim::nand::kBlocks);
    uint64_t operations = 0;
    std::weak_ptr<sim::nand::NandChip> chip;
  };
  std::shared_ptr<Changes> changes_ = std::make_shared<Changes>();
};

}  // namespace fuzz_support
