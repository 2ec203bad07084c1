// The memory array of the chip: NAND rules over the image (program only clears bits, erase
// sets a whole block to 0xFF), physically bad blocks, and the injected faults.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "nand_faults.h"
#include "nand_image.h"

namespace sim::nand {

class NandArray {
 public:
  enum class Result { kPass, kFail, kPowerCut };

  // Applies the factory bad blocks of `faults` to the image (when it is writable) and
  // takes every block that carries the factory mark as physically bad.
  NandArray(std::unique_ptr<NandImage> image, NandFaults faults);
  using BeforeOperation = std::function<void(uint64_t index, NandFaults& faults)>;
  // Sees each erase and program before the faults are applied to it.
  void set_before_operation(BeforeOperation hook) { before_ = std::move(hook); }

  // The page as the chip senses it: the image with the injected bit flips.
  void read_page(uint32_t row, uint8_t* out) const;
  // Programs `data` (a whole page) into the page: each bit can only go from 1 to 0.
  Result program_page(uint32_t row, const uint8_t* data, bool write_enabled);
  Result erase_block(uint32_t block, bool write_enabled);

  // Writes the factory mark (the spare areas of the block's first two pages all 0x00) and
  // makes the block physically bad.
  void mark_factory_bad(uint32_t block);
  bool physically_bad(uint32_t block) const { return bad_.count(block) != 0; }

  const NandFaults& faults() const { return faults_; }
  void set_faults(NandFaults faults);
  // Erase and program operations started so far (the power cut counts them).
  uint64_t modifying_operations() const { return modifying_; }
  // Changes whenever a page may read differently (a program, an erase, new faults).
  uint64_t generation() const { return generation_; }
  // The image was changed behind the array's back: a new generation.
  void image_changed() { ++generation_; }
  NandImage& image() { return *image_; }
  const NandImage& image() const { return *image_; }

 private:
  // Counts one erase or program; true when the power goes during it.
  bool power_cut_now();
  Result finish(bool cut, bool refused);
  bool carries_factory_mark(uint32_t block) const;

  std::unique_ptr<NandImage> image_;
  NandFaults faults_;
  std::set<uint32_t> bad_;
  uint64_t modifying_ = 0;
  uint64_t generation_ = 0;
  BeforeOperation before_;
};

}  // namespace sim::nand
