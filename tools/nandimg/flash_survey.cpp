#include "flash_survey.h"

#include <algorithm>
#include <cstring>

#include "nand_geometry.h"

namespace nandimg {
namespace {

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
}

uint32_t MarkerAreaBlock(const FlashSession& flash) { return flash.block_of(kMarkerAreaAddress); }

std::optional<BootCfgFields> ReadBootCfg(const FlashSession& flash) {
  std::vector<uint8_t> sector;
  if (!flash.read_sector(0, sector)) return std::nullopt;
  return BootCfgFields{sector[kBlockBootDelay], Le32(sector, kBlockLaunchAddress),
                       Le32(sector, kBlockImageStart), Le32(sector, kBlockImageLength),
                       Le32(sector, kBlockReservedSizeMb)};
}

// As the updater reads it: the first reserved block of the marker area, "SylvantM", and any
// slot name but "2nd" counts as "1st".
std::optional<Marker> ReadMarker(const FlashSession& flash, const Survey& s) {
  for (uint32_t b = MarkerAreaBlock(flash); b < s.geometry.dwNumBlocks; ++b) {
    if (s.block_status[b] != BLOCK_STATUS_RESERVED) continue;
    std::vector<uint8_t> sector;
    if (!flash.read_sector(flash.first_sector(b), sector)) return std::nullopt;
    if (std::memcmp(sector.data(), kMarkerSignature.data(), kMarkerSignature.size()) != 0)
      return std::nullopt;
    const bool second = std::memcmp(sector.data() + kMarkerSlotOffset, "2nd", 3) == 0;
    return Marker{b, second ? Slot::kSecond : Slot::kFirst};
  }
  return std::nullopt;
}

// The 32-bit sum of the little-endian words of the slot as the updater programmed it.
std::optional<uint32_t> SlotChecksum(const FlashSession& flash, const Survey& s, Slot slot) {
  const uint32_t perBlock = s.geometry.wSectorsPerBlock;
  uint32_t block = flash.block_of(SlotRegion(slot).address);
  uint32_t sum = 0;
  std::vector<uint8_t> sector;
  for (uint32_t done = 0; done < kNkSlotSectors;) {
    while (block < s.geometry.dwNumBlocks && s.is_bad(block)) ++block;
    if (block >= s.geometry.dwNumBlocks) return std::nullopt;
    for (uint32_t i = 0; i < perBlock && done < kNkSlotSectors; ++i, ++done) {
      if (!flash.read_sector(flash.first_sector(block) + i, sector)) return std::nullopt;
      for (size_t w = 0; w < sector.size(); w += 4) sum += Le32(sector, w);
    }
    ++block;
  }
  return sum;
}

// The first reserved block of the record's window; a record is its 4 bytes and 0xFF after.
std::optional<ChecksumRecord> ReadChecksum(const FlashSession& flash, const Survey& s, Slot slot) {
  const uint32_t start = MarkerAreaBlock(flash) +
                         (slot == Slot::kFirst ? kChecksumFirstOffset : kChecksumSecondOffset);
  const uint32_t end = std::min(start + kRecordWindowBlocks, s.geometry.dwNumBlocks);
  for (uint32_t b = start; b < end; ++b) {
    if (s.block_status[b] != BLOCK_STATUS_RESERVED) continue;
    std::vector<uint8_t> sector;
    if (!flash.read_sector(flash.first_sector(b), sector)) return std::nullopt;
    if (!std::all_of(sector.begin() + 4, sector.end(), [](uint8_t v) { return v == 0xFF; }))
      return std::nullopt;
    return ChecksumRecord{b, Le32(sector, 0), SlotChecksum(flash, s, slot)};
  }
  return std::nullopt;
}

std::optional<Slot> BootSlot(const Survey& s) {
  const Slot first = s.marker ? s.marker->slot : Slot::kFirst;
  const Slot other = first == Slot::kFirst ? Slot::kSecond : Slot::kFirst;
  for (Slot slot : {first, other}) {
    const auto& record = s.checksums[static_cast<int>(slot)];
    if (record && record->match()) return slot;
  }
  return std::nullopt;
}

}  // namespace

bool Survey::is_bad(uint32_t block) const {
  return block < block_status.size() && block_status[block] == BLOCK_STATUS_BAD;
}

Survey survey_flash(const FlashSession& flash) {
  Survey s;
  s.geometry = flash.info();
  s.spare_bytes = sim::nand::kSpareBytes;
  for (uint32_t b = 0; b < s.geometry.dwNumBlocks; ++b) {
    const DWORD status = FMD_GetBlockStatus(b);
    s.block_status.push_back(status);
    if (status == BLOCK_STATUS_BAD) s.bad_blocks.push_back(b);
    if (status & BLOCK_STATUS_RESERVED) s.reserved_blocks.push_back(b);
  }
  s.boot_cfg = ReadBootCfg(flash);
  s.marker = ReadMarker(flash, s);
  for (Slot slot : {Slot::kFirst, Slot::kSecond})
    s.checksums[static_cast<int>(slot)] = ReadChecksum(flash, s, slot);
  s.boot_slot = BootSlot(s);
  return s;
}

std::vector<uint32_t> region_blocks(const Survey& s, const Region& region) {
  const uint32_t blockBytes = s.geometry.dwBytesPerBlock;
  const uint32_t wanted = (region.bytes + blockBytes - 1) / blockBytes;
  std::vector<uint32_t> blocks;
  for (uint32_t b = region.address / blockBytes; blocks.size() < wanted && b < s.geometry.dwNumBlocks; ++b)
    if (!s.is_bad(b)) blocks.push_back(b);
  return blocks;
}

}  // namespace nandimg
