// Where the updater puts things in the raw NAND flash, and the records it writes there for
// the device's boot loader.
#pragma once

#include "platform/windows.h"

// Flash regions. Each region holds its image from `address`; it takes `lastOffset` /
// sector size + 1 sectors plus one more, and never leaves blocks firstBlock..lastBlock.
struct FlashRegion {
  const WCHAR* tempFile;
  DWORD address;
  DWORD lastOffset;
  DWORD firstBlock;
  DWORD lastBlock;
  const WCHAR* name = nullptr;  // in the log ("<name> unchanged")
};

constexpr FlashRegion kMbootRegion{u"\\NAND FLASH\\MBOOT.NB0", 0x20000, 0x3F7FF, 1, 2, u"MBOOT"};
constexpr FlashRegion kBootlogoRegion{u"\\NAND FLASH\\BOOTLOGO.NB0", 0x60000, 0x1BFFFF, 3, 16, u"BOOTLOGO"};
constexpr FlashRegion kEmergencyRegion{u"\\NAND FLASH\\EMERGENCY.NB0", 0x220000, 0x1BFFFF, 17, 31, u"EMERGENCY"};
constexpr FlashRegion kNkFirstRegion{u"\\NAND FLASH\\NK.NB0", 0x400000, 0x11FFFFF, 32, 255, u"NK 1st"};
constexpr FlashRegion kNkSecondRegion{u"\\NAND FLASH\\NK.NB0", 0x2400000, 0x11FFFFF, 288, 1023, u"NK 2nd"};

// What ProgramRegion puts into a region: its sectorLimit sectors (lastOffset / sector size + 1,
// the region's nominal length, which must be complete) and one sector more, as far as the
// region's blocks reach. BOOTLOGO's extra sector would fall into EMERGENCY's first block, so
// BOOTLOGO gets none; a bad block inside EMERGENCY takes the room of its extra sector.
constexpr DWORD RegionSectorLimit(const FlashRegion& region, DWORD sectorSize) {
  return region.lastOffset / sectorSize + 1;
}
// The sectors written when no bad block is met: every reader takes this many at most.
constexpr DWORD RegionSectorsWritten(const FlashRegion& region, DWORD sectorSize, DWORD sectorsPerBlock) {
  DWORD wanted = RegionSectorLimit(region, sectorSize) + 1;
  DWORD room = (region.lastBlock + 1) * sectorsPerBlock - region.address / sectorSize;
  return wanted < room ? wanted : room;
}

constexpr DWORD kNkImageLength = 0x1200000;
constexpr DWORD kNkTocPointerOffset = 0x48;  // file offset of the table-of-contents pointer
constexpr DWORD kRomHeaderPhysFirst = 8;     // start address within the table of contents

// BootCfg: a record at byte 512 of block 0 (in its first sector).
constexpr DWORD kBootCfgOffset = 512;
constexpr DWORD kBootCfgBootDelay = 20;
constexpr DWORD kBootCfgLaunchAddress = 28;
constexpr DWORD kBootCfgImageStart = 32;
constexpr DWORD kBootCfgImageLength = 36;
constexpr DWORD kBootCfgReservedSizeMb = 44;
constexpr DWORD kReservedSizeUnitMb = 63;
constexpr BYTE kErasedBootDelay = 0xFF;  // BootDelay of an erased block 0

// Block 0 (the NAND.NB0 refresh and BootCfg) as a region of its own: one block, no block test.
constexpr FlashRegion kBootBlockRegion{u"\\NAND FLASH\\NAND.NB0", 0x0, 0x1FFFF, 0, 0, u"Boot block"};

// Boot slot marker area.
constexpr DWORD kMarkerAreaAddress = 0x2000000;
constexpr DWORD kChecksumFirstOffset = 8;    // blocks after the area start, slot "1st"
constexpr DWORD kChecksumSecondOffset = 16;  // slot "2nd"
constexpr char kMarkerMagic[] = "SylvantM";  // followed by a blank and the slot name
constexpr DWORD kMarkerMagicLength = 8;
constexpr DWORD kMarkerNameOffset = 9;
constexpr DWORD kMarkerCheckedBytes = 12;
