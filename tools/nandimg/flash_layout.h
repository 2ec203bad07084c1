// Where the updater puts things in flash: the regions, block 0's BootCfg record, the boot
// slot marker and the checksum records.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nandimg {

struct Region {
  std::string_view name;   // as `nandimg read` takes it
  std::string_view label;  // in the map's legend
  uint32_t address;        // byte address of the first block
  uint32_t bytes;          // size of the area
};

constexpr uint32_t kNkSlotBytes = 0x1200000;
constexpr uint32_t kNkSlotSectors = kNkSlotBytes / 2048 + 1;  // the updater writes one more

// In the order the updater writes them (a later region overwrites an earlier one).
constexpr std::array<Region, 6> kRegions = {{
    {"boot", "BOOT BLOCK", 0x0, 0x20000},
    {"mboot", "MBOOT", 0x20000, 0x40000},
    {"bootlogo", "BOOTLOGO", 0x60000, 0x1C0000},
    {"emergency", "EMERGENCY", 0x220000, 0x1C0000},
    {"nk1", "NK SLOT 1ST", 0x400000, kNkSlotBytes},
    {"nk2", "NK SLOT 2ND", 0x2400000, kNkSlotBytes},
}};

// BootCfg: a record at byte 512 of block 0; byte offsets within the block.
constexpr uint32_t kBootCfgBootDelay = 532;        // 1 byte
constexpr uint32_t kBootCfgLaunchAddress = 540;    // 4 bytes each from here
constexpr uint32_t kBootCfgImageStart = 544;
constexpr uint32_t kBootCfgImageLength = 548;
constexpr uint32_t kBootCfgReservedSizeMb = 556;

// Marker area: the boot slot marker, then one checksum record per slot, each in the first
// sector of a block that passed the updater's block test (block status reserved).
constexpr uint32_t kMarkerAreaAddress = 0x2000000;
constexpr uint32_t kChecksumFirstOffset = 8;   // blocks after the area's first block
constexpr uint32_t kChecksumSecondOffset = 16;
constexpr uint32_t kRecordWindowBlocks = 8;    // each record lies within 8 blocks of its start
constexpr std::string_view kMarkerSignature = "SylvantM";
constexpr uint32_t kMarkerSlotOffset = 9;

enum class Slot { kFirst, kSecond };
constexpr std::string_view SlotName(Slot s) { return s == Slot::kFirst ? "1st" : "2nd"; }
constexpr const Region& SlotRegion(Slot s) { return kRegions[s == Slot::kFirst ? 4 : 5]; }

}  // namespace nandimg
