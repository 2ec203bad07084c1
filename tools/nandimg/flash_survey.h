// What a flash image holds: block states, BootCfg, the boot slot marker, the checksum
// records, what the boot loader would start, and the security record.
//
// Boot loader model: boot_records.h, the same code the updater chooses its slot with; the
// security record: security_copies.h, the same code the updater reads and writes it with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flash_layout.h"
#include "flash_session.h"
#include "security_copies.h"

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

// A single-copy region after an update or a cut: whole and the package's image (or, with no
// package to compare with, whole and readable); whole and readable but another image; or
// neither (a sector that does not read, or fewer written blocks than the image needs).
enum class RegionState { kIntact, kOldOrNew, kDamaged };
std::string_view StateName(RegionState s);

// The package's images, to tell the package's own contents from an earlier image.
struct PackageImages {
  std::optional<std::vector<uint8_t>> nk, mboot, bootlogo, emergency;
  // Reads NK.NB0, MBOOT.NB0, BOOTLOGO.BIN and EMERGENCY.BIN from a folder (those present).
  static bool load(const std::string& dir, PackageImages& out, std::string* error);
};

struct RegionStates {
  RegionState boot_cfg = RegionState::kDamaged;
  RegionState mboot = RegionState::kDamaged;
  RegionState bootlogo = RegionState::kDamaged;
  RegionState emergency = RegionState::kDamaged;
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
  // The security record's two copies, as the updater reads them (security_copies.h).
  SecurityRecords security{};
  RegionStates regions;
  // A verified slot to start, and MBOOT and BootCfg whole (the package's or an earlier image).
  bool bootable = false;

  bool is_bad(uint32_t block) const;
};

Survey survey_flash(const FlashSession& flash, const PackageImages* images = nullptr);

// The blocks that hold a region's image: inside the region's blocks, those marked reserved
// (the block-skip rule of every reader); for block 0 block 0 itself. A region that holds no
// image block yet gets the blocks the writer would use, bad blocks skipped.
std::vector<uint32_t> region_blocks(const Survey& survey, const Region& region);

}  // namespace nandimg
