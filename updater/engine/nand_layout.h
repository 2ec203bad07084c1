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
};

constexpr FlashRegion kMbootRegion{u"\\NAND FLASH\\MBOOT.NB0", 0x20000, 0x3F7FF, 1, 2};
constexpr FlashRegion kBootlogoRegion{u"\\NAND FLASH\\BOOTLOGO.NB0", 0x60000, 0x1BFFFF, 3, 16};
constexpr FlashRegion kEmergencyRegion{u"\\NAND FLASH\\EMERGENCY.NB0", 0x220000, 0x1BFFFF, 17, 31};
constexpr FlashRegion kNkFirstRegion{u"\\NAND FLASH\\NK.NB0", 0x400000, 0x11FFFFF, 32, 255};
constexpr FlashRegion kNkSecondRegion{u"\\NAND FLASH\\NK.NB0", 0x2400000, 0x11FFFFF, 288, 1023};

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

// Boot slot marker area.
constexpr DWORD kMarkerAreaAddress = 0x2000000;
constexpr DWORD kChecksumFirstOffset = 8;    // blocks after the area start, slot "1st"
constexpr DWORD kChecksumSecondOffset = 16;  // slot "2nd"
constexpr char kMarkerMagic[] = "SylvantM";  // followed by a blank and the slot name
constexpr DWORD kMarkerMagicLength = 8;
constexpr DWORD kMarkerNameOffset = 9;
constexpr DWORD kMarkerCheckedBytes = 12;
