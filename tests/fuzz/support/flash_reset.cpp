#include "flash_reset.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nand_bus_attach.h"
#include "nand_faults.h"
#include "nand_geometry.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/register_bus.h"

namespace fuzz_support {

using namespace sim::nand;

FlashReset::FlashReset(std::shared_ptr<plat::DeviceProfile> profile) : profile_(std::move(profile)) {
  std::string error;
  image_ = NandImage::open(profile_->nand_image(), NandImage::Mode::kReadWrite, &error);
  if (!image_) {
    std::fprintf(stderr, "flash image: %s\n", error.c_str());
    std::abort();
  }
  attach();
}

void FlashReset::attach() {
  detach_from_bus();
  auto profile = profile_;
  auto changes = changes_;
  // As attach_to_bus: the chip is opened when the window is first mapped.
  plat::register_bus().set_factory(
      kRegisterBase, kRegisterWindow, [profile, changes]() -> std::shared_ptr<plat::BusDevice> {
        std::string error;
        NandChip::Options options;
        if (!load_faults(profile->nand_faults(), options.faults, &error)) {
          plat::debug_log::write_line("[nand] " + error);
          return nullptr;
        }
        // Called with the chip's lock held: notes the block and nothing else.
        options.on_operation = [changes](const FlashOperation& op) {
          std::lock_guard lock(changes->mutex);
          const uint32_t block = op.row / kPagesPerBlock;
          if (block < kBlocks) changes->blocks[block] = true;
          ++changes->operations;
        };
        auto chip = NandChip::open(profile->nand_image(), std::move(options), &error);
        if (!chip) plat::debug_log::write_line("[nand] " + error);
        std::lock_guard lock(changes->mutex);
        changes->chip = chip;
        return chip;
      });
}

unsigned FlashReset::reset() {
  // The chip's lock is taken outside ours: the chip calls on_operation with its lock held.
  std::shared_ptr<NandChip> chip;
  uint64_t reported = 0;
  {
    std::lock_guard lock(changes_->mutex);
    chip = changes_->chip.lock();
    reported = changes_->operations;
    changes_->operations = 0;
    changes_->chip.reset();
  }
  if (chip) {
    NandCounters c = chip->counters();
    // Every erase and program that got through (each one that can change the image) must have
    // been reported; a factory bad mark is written when the chip opens, not as an operation.
    const uint64_t attempted = c.page_programs + c.block_erases;
    const uint64_t passed = attempted - c.program_failures - c.erase_failures;
    if (reported < passed || reported > attempted || !chip->faults().factory_bad.empty()) {
      std::fprintf(stderr, "fuzz: the chip passed %llu erases and programs, %llu reported\n",
                   static_cast<unsigned long long>(passed), static_cast<unsigned long long>(reported));
      std::abort();
    }
    chip.reset();
  }
  detach_from_bus();
  static const std::vector<uint8_t> erased(size_t{kPagesPerBlock} * kPageBytes, 0xFF);
  unsigned erases = 0;
  {
    std::lock_guard lock(changes_->mutex);  // no chip is left to take its own lock meanwhile
    for (uint32_t block = 0; block < kBlocks; ++block) {
      if (!changes_->blocks[block]) continue;
      changes_->blocks[block] = false;
      uint8_t* first = image_->page(block * kPagesPerBlock);
      if (std::memcmp(first, erased.data(), erased.size()) == 0) continue;
      std::memset(first, 0xFF, erased.size());
      ++erases;
    }
  }
  attach();
  return erases;
}

}  // namespace fuzz_support
