// ProgramOsImages: the extracted images into their flash regions, block by block, each
// block tested first and each sector read back.
#include <cstring>
#include <memory>

#include "boot_records.h"
#include "ce_file.h"
#include "nand_driver.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace {

constexpr BYTE kPatternA = 0xAA;
constexpr BYTE kPatternB = 0x55;
constexpr DWORD kBootBlockImageOffset = 4096;
constexpr DWORD kBootBlockImageBytes = 512;

struct RegionStep {
  DWORD flag;
  const WCHAR* logLine;
};
// Programming order; NK is handled on its own because of the slot choice.
constexpr RegionStep kOrder[] = {
    {IMAGE_NAND, u"NANDUpdate\r\n"},
    {IMAGE_MBOOT, u"MBOOTUpdate\r\n"},
    {IMAGE_BOOTLOGO, u"BOOTLOGOUpdate\r\n"},
    {IMAGE_EMERGENCY, u"EMERGENCYLOGOUpdate\r\n"},
    {IMAGE_NK, u"OSIMAGEUpdate\r\n"},
};

DWORD Read32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
void Write32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

int FailRetry(CCeUnzipDialog* screen) {
  screen->ShowError(TEXT_UPGRADE_FAIL_RETRY);
  return 0;
}

// Writes and checks one pattern over the first n sectors of block b.
bool PatternPasses(DWORD b, DWORD n, DWORD m, BYTE value) {
  BYTE pattern[kFlashSectorBytes], back[kFlashSectorBytes];
  std::memset(pattern, value, sizeof pattern);
  for (DWORD s = b * n; s < b * n + n; ++s) {
    if (!FMD_WriteSector(s, pattern, nullptr, 1)) return false;
    FMD_ReadSector(s, back, nullptr, 1);
    if (std::memcmp(pattern, back, m) != 0) return false;
  }
  return true;
}

// Block 0 after an erase whose rewrite failed: put the old contents back rather than leave
// the boot block erased.
void RestoreBootBlock(const BYTE* contents, DWORD sectors) {
  NKDbgPrintfW(u"Boot block write failed, writing its old contents back\r\n");
  if (!FMD_EraseBlock(0) || !FMD_WriteSector(0, const_cast<BYTE*>(contents), nullptr, sectors))
    NKDbgPrintfW(u"Boot block could not be restored\r\n");
}

}  // namespace

int TestBlock(CCeUnzipDialog*, DWORD block, DWORD sectorsPerBlock, DWORD compareBytes) {
  bool good = FMD_EraseBlock(block) && PatternPasses(block, sectorsPerBlock, compareBytes, kPatternA) &&
              FMD_EraseBlock(block) && PatternPasses(block, sectorsPerBlock, compareBytes, kPatternB) &&
              FMD_EraseBlock(block);
  // A block whose reserved mark does not hold is no image block to any reader: skip it.
  if (good && FMD_SetBlockStatus(block, BLOCK_STATUS_RESERVED)) return 1;
  FMD_SetBlockStatus(block, BLOCK_STATUS_BAD);
  return 0;
}

int ProgramRegion(CCeUnzipDialog* screen, const FlashRegion& region) {
  screen->sectorsWritten = 0;
  CCeFile file;
  if (!file.Open(region.tempFile, u"rb")) return 0;
  bool isNk = wcscmp(region.tempFile, u"\\NAND FLASH\\NK.NB0") == 0;
  // A single-copy region that already holds the image is not erased: no power cut can hurt it.
  DWORD held = 0;
  if (!isNk && RegionUnchanged(screen, region, &held)) {
    NKDbgPrintfW(u"%s unchanged\r\n", region.name);
    screen->sectorsWritten = held;
    ReportProgress(screen, screen->progressEnd, 1);
    file.Close();
    return 1;
  }
  DWORD checksum = 0;
  bool reuse = false;
  BYTE buffer[kFlashSectorBytes] = {}, back[kFlashSectorBytes];
  DWORD endSector = (region.lastBlock + 1) * screen->sectorsPerBlock;
  do {
    if (!reuse) file.Read(buffer, 1, screen->sectorSize);
    if (screen->currentSector >= endSector) {
      // The region's own area ends here: its nominal length must be complete by now, or bad
      // blocks pushed it towards the next region.
      if (screen->sectorsWritten >= screen->sectorLimit) break;
      NKDbgPrintfW(u"Region at %#x runs past block %d\r\n", region.address, region.lastBlock);
      file.Close();
      return FailRetry(screen);
    }
    if (screen->currentSector % screen->sectorsPerBlock == 0) {
      DWORD block = screen->currentSector / screen->sectorsPerBlock;
      if (!TestBlock(screen, block, screen->sectorsPerBlock, screen->sectorSize)) {
        screen->currentSector += screen->sectorsPerBlock;
        reuse = true;
        continue;
      }
      reuse = false;
    }
    if (!FMD_WriteSector(screen->currentSector, buffer, nullptr, 1) ||
        !FMD_ReadSector(screen->currentSector, back, nullptr, 1)) {
      file.Close();
      return FailRetry(screen);
    }
    for (DWORD i = 0; i < screen->sectorSize; ++i) {
      if (buffer[i] != back[i]) {
        NKDbgPrintfW(u"OSImageBuffer[i] = %d OSImageBufferRead[i] = %d\n", buffer[i], back[i]);
        file.Close();
        return FailRetry(screen);
      }
    }
    if (isNk)
      for (DWORD i = 0; i < kFlashSectorBytes; i += 4) checksum += Read32(buffer + i);
    screen->currentSector += 1;
    screen->sectorsWritten += 1;
    DWORD span = static_cast<DWORD>(screen->progressEnd - screen->progressStart);
    ReportProgress(screen, screen->progressStart + static_cast<int>(span * screen->sectorsWritten / screen->sectorLimit), 1);
  } while (screen->sectorsWritten <= screen->sectorLimit);
  if (isNk) osImageChecksum = checksum;
  NKDbgPrintfW(u"OS UPDATE COMPLETE!!\r\n");
  file.Close();
  return 1;
}

int RefreshBootBlock(CCeUnzipDialog* screen) {
  BYTE buffer[2 * kFlashSectorBytes] = {};
  // An unreadable sector 0 (a cut while it was programmed) is rebuilt, or no later update
  // could ever get past this step.
  bool rebuilt = !FMD_ReadSector(0, buffer, nullptr, 1);
  if (rebuilt) RebuildBootSector(buffer, screen->sectorSize);
  CCeFile file;
  if (!file.Open(u"\\NAND FLASH\\NAND.NB0", u"rb")) return 0;
  // The image's bytes go to the half of the buffer that is not written: sector 0 keeps the
  // boot loader's record.
  file.Seek(kBootBlockImageOffset, SEEK_SET);
  file.Read(buffer + kFlashSectorBytes, 1, kBootBlockImageBytes);
  if (!rebuilt && BootBlockUnchanged(buffer, 1, screen->sectorSize) &&
      BootSectorsErased(1, screen->sectorsPerBlock, screen->sectorSize)) {
    NKDbgPrintfW(u"%s unchanged\r\n", kBootBlockRegion.name);
    ReportProgress(screen, screen->progressEnd, 1);
    file.Close();
    return 1;
  }
  if (!FMD_EraseBlock(0)) {
    file.Close();
    return FailRetry(screen);
  }
  if (!FMD_WriteSector(0, buffer, nullptr, 1)) {
    RestoreBootBlock(buffer, 1);
    file.Close();
    return FailRetry(screen);
  }
  ReportProgress(screen, screen->progressEnd, 1);
  file.Close();
  return 1;
}

// The start address A from the NK image's table of contents; 0 when the table lies outside
// the file (then block 0 must not be touched).
int ReadNkStart(DWORD* start, int logOffset) {
  CCeFile file;
  if (!file.Open(u"\\NAND FLASH\\NK.NB0", u"rb")) return 0;
  LONG fileLength = file.GetLength();
  BYTE header[512] = {};
  file.Read(header, 1, sizeof header);
  DWORD tocOffset = Read32(header + kNkTocPointerOffset);
  if (logOffset) NKDbgPrintfW(u"Offset:%x\r\n", tocOffset);
  if (fileLength < static_cast<LONG>(kNkTocPointerOffset + 4) ||
      ULONGLONG{tocOffset} + kRomHeaderPhysFirst + 4 > static_cast<ULONGLONG>(fileLength)) {
    NKDbgPrintfW(u"NK.nb0: table of contents outside the image\r\n");
    file.Close();
    return 0;
  }
  BYTE toc[512] = {};
  file.Seek(static_cast<LONG>(tocOffset), SEEK_SET);
  file.Read(toc, 1, sizeof toc);
  file.Close();
  *start = Read32(toc + kRomHeaderPhysFirst);
  return 1;
}

// BootCfg on the flash holds what PatchBootCfg writes for the NK image.
int BootCfgPatched() {
  DWORD start = 0;
  BYTE sector[kFlashSectorBytes];
  if (!ReadNkStart(&start, 0) || !FMD_ReadSector(0, sector, nullptr, 1)) return 0;
  const BYTE* cfg = sector + kBootCfgOffset;
  return Read32(cfg + kBootCfgReservedSizeMb) == kReservedSizeUnitMb && Read32(cfg + kBootCfgLaunchAddress) == start &&
         Read32(cfg + kBootCfgImageStart) == start && Read32(cfg + kBootCfgImageLength) == kNkImageLength;
}

int PatchBootCfg(CCeUnzipDialog* screen) {
  DWORD start = 0;
  // The table of contents must lie inside the file before block 0 is touched.
  if (!ReadNkStart(&start, 1)) return 0;
  NKDbgPrintfW(u"NK.nb0:LaunchAddress:%x\r\n", start);
  NKDbgPrintfW(u"NK.nb0:dwImageStart :%x\r\n", start);
  NKDbgPrintfW(u"NK.nb0:dwImageLength:%x\r\n", kNkImageLength);
  screen->sectorLimit = RegionSectorLimit(kNkFirstRegion, screen->sectorSize);

  std::unique_ptr<BYTE[]> block(new BYTE[screen->blockSize]);
  bool rebuilt = false;
  for (DWORD s = 0; s < screen->sectorsPerBlock; ++s) {
    BYTE* sector = block.get() + s * screen->sectorSize;
    if (FMD_ReadSector(s, sector, nullptr, 1)) continue;
    rebuilt = true;
    if (s == 0) {
      RebuildBootSector(sector, screen->sectorSize);
    } else {
      NKDbgPrintfW(u"Boot block sector %d unreadable: rebuilt erased\r\n", s);
      std::memset(sector, 0xFF, screen->sectorSize);
    }
  }
  // The old block stays in memory until the new one is on the flash.
  std::unique_ptr<BYTE[]> old(new BYTE[screen->blockSize]);
  std::memcpy(old.get(), block.get(), screen->blockSize);
  BYTE* cfg = block.get() + kBootCfgOffset;
  Write32(cfg + kBootCfgReservedSizeMb, kReservedSizeUnitMb);
  NKDbgPrintfW(u"pBootCfg->ReservedSizeUnitMB = %d \n", kReservedSizeUnitMb);
  NKDbgPrintfW(u"pBootCfg->BootDelay = %d \n", cfg[kBootCfgBootDelay]);
  Write32(cfg + kBootCfgLaunchAddress, start);
  Write32(cfg + kBootCfgImageStart, start);
  Write32(cfg + kBootCfgImageLength, kNkImageLength);
  if (((Read32(cfg + kBootCfgReservedSizeMb) - 2) << 20) < Read32(cfg + kBootCfgImageLength)) return 0;
  NKDbgPrintfW(u"LaunchAddress:%x\r\n", Read32(cfg + kBootCfgLaunchAddress));
  NKDbgPrintfW(u"dwImageStart :%x\r\n", Read32(cfg + kBootCfgImageStart));
  NKDbgPrintfW(u"dwImageLength:%x\r\n", Read32(cfg + kBootCfgImageLength));

  if (!rebuilt && BootBlockUnchanged(block.get(), screen->sectorsPerBlock, screen->sectorSize)) {
    NKDbgPrintfW(u"BootCfg unchanged\r\n");
    return 1;
  }
  if (!FMD_EraseBlock(0)) return 0;
  if (!FMD_WriteSector(0, block.get(), nullptr, screen->sectorsPerBlock)) {
    RestoreBootBlock(old.get(), screen->sectorsPerBlock);
    return 0;
  }
  return 1;
}

// The NK slot to write: the one the boot loader would not start now, so that a verified
// image is never the one overwritten. Where marker and records agree this is the slot the
// marker does not name.
const FlashRegion& ChooseNkSlot() {
  int markerFirst = ReadBootSlotMarker();
  int target = markerFirst ? BOOT_SLOT_SECOND : BOOT_SLOT_FIRST;
  BootRecords records;
  if (ReadBootRecords(&records, 0) && records.bootSlot != BOOT_SLOT_NONE) target = 1 - records.bootSlot;
  NKDbgPrintfW(u"Boot loader starts %s: writing slot %s\r\n",
               records.bootSlot == BOOT_SLOT_NONE ? u"nothing" : records.bootSlot == BOOT_SLOT_FIRST ? u"1st" : u"2nd",
               target == BOOT_SLOT_FIRST ? u"1st" : u"2nd");
  return SlotRegion(target);
}

// Every region of this run read back as its reader reads it, BootCfg included, before any
// record names the new image.
int VerifyProgrammed(CCeUnzipDialog* screen, const ProgrammedRegion* regions, int count, int bootCfg) {
  for (int i = 0; i < count; ++i)
    if (!VerifyRegion(screen, *regions[i].region, regions[i].sectors)) return FailRetry(screen);
  if (bootCfg && !BootCfgPatched()) {
    NKDbgPrintfW(u"Read-back of BootCfg differs\r\n");
    return FailRetry(screen);
  }
  return 1;
}

int ProgramOsImages(CCeUnzipDialog* screen, DWORD flags) {
  if (!FMD_InitOffset0(nullptr, nullptr, nullptr)) {
    NKDbgPrintfW(u"Failed : FMD_InitOffset0\r\n");
    return FailRetry(screen);
  }
  FlashInfo info;
  if (!FMD_GetInfo(&info)) {
    NKDbgPrintfW(u"Failed : FMD_GetInfo\r\n");
    return FailRetry(screen);
  }
  screen->sectorSize = info.wDataBytesPerSector;
  screen->blockSize = info.dwBytesPerBlock;
  screen->blockCount = info.dwNumBlocks;
  screen->sectorsPerBlock = screen->blockSize / screen->sectorSize;

  ProgrammedRegion programmed[4];
  int programmedCount = 0;
  const FlashRegion* nkSlot = nullptr;
  while (flags != 0) {
    SetImageWeights(screen, flags);
    const RegionStep* step = nullptr;
    for (const RegionStep& s : kOrder)
      if (flags & s.flag) {
        step = &s;
        break;
      }
    if (!step) break;  // bits outside the five images
    flags &= ~step->flag;
    NKDbgPrintfW(step->logLine);
    const FlashRegion* region = nullptr;
    if (step->flag == IMAGE_NAND) {
      screen->currentSector = 0;
      if (!RefreshBootBlock(screen)) return 0;
      continue;
    }
    if (step->flag == IMAGE_NK) {
      region = &ChooseNkSlot();
      screen->currentSector = region->address / screen->sectorSize;
      // A BootCfg that cannot be patched would leave the new image unlaunchable.
      if (!PatchBootCfg(screen)) {
        NKDbgPrintfW(u"Failed : PatchBootCfg\r\n");
        return FailRetry(screen);
      }
      nkSlot = region;
    } else {
      region = step->flag == IMAGE_MBOOT      ? &kMbootRegion
               : step->flag == IMAGE_BOOTLOGO ? &kBootlogoRegion
                                              : &kEmergencyRegion;
      screen->currentSector = region->address / screen->sectorSize;
    }
    screen->sectorLimit = RegionSectorLimit(*region, screen->sectorSize);
    if (!ProgramRegion(screen, *region)) return 0;
    programmed[programmedCount++] = {region, screen->sectorsWritten};
  }
  if (!VerifyProgrammed(screen, programmed, programmedCount, nkSlot != nullptr)) return 0;
  if (nkSlot) WriteBootSlotMarker(screen, nkSlot->address == kNkFirstRegion.address ? "1st" : "2nd", osImageChecksum);
  NKDbgPrintfW(u"OS Update done\r\n");
  return 1;
}
