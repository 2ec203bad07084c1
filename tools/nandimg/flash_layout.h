// Where the updater puts things in flash: the regions, block 0's BootCfg record, the boot
// slot marker and the checksum records.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "boot_records.h"  // the boot loader's reading rules, shared with the updater
#include "nand_layout.h"   // the updater's own regions and records

namespace nandimg {

struct Region {
  std::string_view name;   // as `nandimg read` takes it
  std::string_view label;  // in the map's legend
  uint32_t address;        // byte address of the first block
  const FlashRegion* flash = nullptr;  // the updater's region (block-skip rule); none for block 0
};

// In the order the updater writes them (a later region overwrites an earlier one).
constexpr std::array<Region, 6> kRegions = {{
    {"nand", "Boot block", 0x0},
    {"mboot", "MBOOT", kMbootRegion.address, &kMbootRegion},
    {"bootlogo", "BOOTLOGO", kBootlogoRegion.address, &kBootlogoRegion},
    {"emergency", "EMERGENCY", kEmergencyRegion.address, &kEmergencyRegion},
    {"nk1", "NK slot 1st", kNkFirstRegion.address, &kNkFirstRegion},
    {"nk2", "NK slot 2nd", kNkSecondRegion.address, &kNkSecondRegion},
}};

// A region's length in sectors as the updater writes it (the updater's own rule,
// RegionSectorsWritten: the nominal length and one sector more); block 0 is one block.
inline uint32_t RegionSectors(const Region& region, const FlashInfo& geometry) {
  if (!region.flash) return geometry.wSectorsPerBlock;
  return RegionSectorsWritten(*region.flash, geometry.wDataBytesPerSector, geometry.wSectorsPerBlock);
}
// The sectors that make a region whole: its nominal length (the updater's sectorLimit).
inline uint32_t RegionWholeSectors(const Region& region, const FlashInfo& geometry) {
  if (!region.flash) return geometry.wSectorsPerBlock;
  return RegionSectorLimit(*region.flash, geometry.wDataBytesPerSector);
}

// BootCfg fields as byte offsets within block 0.
constexpr uint32_t kBlockBootDelay = kBootCfgOffset + kBootCfgBootDelay;  // 1 byte
constexpr uint32_t kBlockLaunchAddress = kBootCfgOffset + kBootCfgLaunchAddress;  // 4 bytes each
constexpr uint32_t kBlockImageStart = kBootCfgOffset + kBootCfgImageStart;
constexpr uint32_t kBlockImageLength = kBootCfgOffset + kBootCfgImageLength;
constexpr uint32_t kBlockReservedSizeMb = kBootCfgOffset + kBootCfgReservedSizeMb;

// Marker area: the boot slot marker, then one checksum record per slot, each in the first
// sector of a block that passed the updater's block test (block status reserved); each record
// lies within kRecordWindowBlocks of its start (boot_records.h).
constexpr std::string_view kMarkerSignature{kMarkerMagic, kMarkerMagicLength};
constexpr uint32_t kMarkerSlotOffset = kMarkerNameOffset;

enum class Slot { kFirst, kSecond };
constexpr std::string_view SlotName(Slot s) { return s == Slot::kFirst ? "1st" : "2nd"; }
constexpr const Region& SlotArea(Slot s) { return kRegions[s == Slot::kFirst ? 4 : 5]; }

}  // namespace nandimg
