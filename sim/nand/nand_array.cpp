// Array operations and their faults.
#include "nand_array.h"

#include <algorithm>
#include <cstring>

#include "nand_geometry.h"

namespace sim::nand {
namespace {

constexpr uint8_t kFactoryMark = 0x00;
constexpr uint32_t kFactoryMarkedPages = 2;
// A power cut leaves this share of a page programmed or of a block's pages erased.
constexpr uint32_t kPartialProgramBytes = kPageBytes / 2;
constexpr uint32_t kPartialErasePages = kPagesPerBlock / 2;

}  // namespace

NandArray::NandArray(std::unique_ptr<NandImage> image, NandFaults faults)
    : image_(std::move(image)) {
  // Comes before the scan, and puts the listed blocks into bad_ itself, because a read-only image
  // cannot take the mark that the scan looks for.
  set_faults(std::move(faults));
  for (uint32_t b = 0; b < kBlocks; ++b)
    if (carries_factory_mark(b)) bad_.insert(b);
}

// bad_ only grows: a block that an earlier set made bad stays bad when the new set does not list
// it.
void NandArray::set_faults(NandFaults faults) {
  ++generation_;
  faults_ = std::move(faults);
  for (uint32_t b : faults_.factory_bad) mark_factory_bad(b);
}

// One spare byte other than 0x00 in either of the two pages is enough to clear the block, so an
// erased block, all 0xFF, does not count as marked.
bool NandArray::carries_factory_mark(uint32_t block) const {
  for (uint32_t p = 0; p < kFactoryMarkedPages; ++p) {
    const uint8_t* spare = image_->page(block * kPagesPerBlock + p) + kDataBytes;
    if (std::any_of(spare, spare + kSpareBytes, [](uint8_t v) { return v != kFactoryMark; }))
      return false;
  }
  return true;
}

void NandArray::mark_factory_bad(uint32_t block) {
  if (block >= kBlocks) return;
  ++generation_;
  bad_.insert(block);
  if (image_->read_only()) return;
  for (uint32_t p = 0; p < kFactoryMarkedPages; ++p)
    std::memset(image_->page(block * kPagesPerBlock + p) + kDataBytes, kFactoryMark, kSpareBytes);
}

void NandArray::read_page(uint32_t row, uint8_t* out) const {
  std::memcpy(out, image_->page(row), kPageBytes);
  // The flips change only the caller's copy, never the image. Two flips of the same bit cancel
  // out.
  for (const BitFlip& f : faults_.read_flips)
    if (f.page == row) out[f.byte] ^= static_cast<uint8_t>(1u << f.bit);
}

// The hook runs first, so it can still set a cut or a failure for this very operation. The index
// starts at 0: a power_cut_after of 3 cuts the fourth operation.
bool NandArray::power_cut_now() {
  if (before_) before_(modifying_, faults_);
  bool cut = faults_.power_cut_after && modifying_ == *faults_.power_cut_after;
  ++modifying_;
  return cut;
}

NandArray::Result NandArray::program_page(uint32_t row, const uint8_t* data, bool write_enabled) {
  // Leaves before the counting, so a write-protected attempt neither reaches the hook nor moves
  // the point of the power cut.
  if (!write_enabled || image_->read_only()) return Result::kFail;
  ++generation_;
  uint32_t block = row / kPagesPerBlock;
  bool cut = power_cut_now();
  // Has to follow power_cut_now, whose hook may have changed faults_.
  bool refused = physically_bad(block) || faults_.program_fail.count(block) != 0;
  if (!refused) {
    uint8_t* page = image_->page(row);
    uint32_t bytes = cut ? kPartialProgramBytes : kPageBytes;
    uint32_t i = 0;
    for (; i + sizeof(uint64_t) <= bytes; i += sizeof(uint64_t)) {  // a word at a time
      uint64_t stored, programmed;
      std::memcpy(&stored, page + i, sizeof stored);
      std::memcpy(&programmed, data + i, sizeof programmed);
      // The AND keeps cleared bits cleared: 0xF0 stored and 0x3C programmed leave 0x30.
      stored &= programmed;
      std::memcpy(page + i, &stored, sizeof stored);
    }
    for (; i < bytes; ++i) page[i] &= data[i];
  }
  return finish(cut, refused);
}

NandArray::Result NandArray::erase_block(uint32_t block, bool write_enabled) {
  if (!write_enabled || image_->read_only()) return Result::kFail;
  ++generation_;
  bool cut = power_cut_now();
  bool refused = physically_bad(block) || faults_.erase_fail.count(block) != 0;
  if (!refused) {
    // After a cut the first half of the block reads 0xFF and the other pages keep their old
    // contents.
    uint32_t pages = cut ? kPartialErasePages : kPagesPerBlock;
    std::memset(image_->page(block * kPagesPerBlock), 0xFF, uint64_t{pages} * kPageBytes);
  }
  return finish(cut, refused);
}

// A cut outranks a refusal: a bad block hit by the cut reports kPowerCut although its contents did
// not change.
NandArray::Result NandArray::finish(bool cut, bool refused) {
  if (cut) {
    image_->sync();
    return Result::kPowerCut;
  }
  return refused ? Result::kFail : Result::kPass;
}

}  // namespace sim::nand
