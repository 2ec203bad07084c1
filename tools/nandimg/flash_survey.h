// What a flash image holds: block states, BootCfg, the boot slot marker, the checksum
// records, and what the boot loader would start.
//
// Boot loader model: it starts the slot the valid marker names when that slot's checksum
// record matches the slot's contents; otherwise the other slot when its record matches;
// otherwise nothing. Without a valid marker it tries "1st", then "2nd".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash_layout.h"
#include "flash_session.h"

namespace nandimg {

struct BootCfgFields {
  uint32_t boot_delay = 0;
  uint32_t launch_address = 0;
  uint32_t image_start = 0;
  uint32_t image_length = 0;
  uint32_t reserved_size_mb = 0;
};

struct Marker {
  uint32_t block = 0;
  Slot slot = Slot::kFirst;
};

struct ChecksumRecord {
  uint32_t block = 0;
  uint32_t stored = 0;
  std::optional<uint32_t> computed;  // none when a sector of the slot cannot be read
  bool match() const { return computed && *computed == stored; }
};

struct Survey {
  FlashInfo geometry{};
  uint32_t spare_bytes = 0;
  std::vector<uint32_t> block_status;  // FMD_GetBlockStatus of every block
  std::vector<uint32_t> bad_blocks;
  std::vector<uint32_t> reserved_blocks;
  std::optional<BootCfgFields> boot_cfg;  // none when sector 0 cannot be read
  std::optional<Marker> marker;
  std::optional<ChecksumRecord> checksums[2];  // by Slot
  std::optional<Slot> boot_slot;

  bool is_bad(uint32_t block) const;
};

Survey survey_flash(const FlashSession& flash);

// The blocks a region's area occupies when the bad blocks met on the way are skipped as the
// updater skips them; fewer when the region runs past the last block.
std::vector<uint32_t> region_blocks(const Survey& survey, const Region& region);

}  // namespace nandimg
