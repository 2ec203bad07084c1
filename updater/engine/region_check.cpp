// Reading regions back as their reader does: the check that a single-copy region already
// holds the package's image (so it is not erased and written again), and the read-back of
// every region before the boot slot marker names the new image.
#include <cstring>

#include "ce_file.h"
#include "nand_driver.h"
#include "region_walk.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace {

// SectorInfo of a block's first page after the block test marked it reserved and data went in.
constexpr BYTE kReservedInfo[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF & ~OEM_BLOCK_RESERVED, 0xFF, 0xFF, 0xFF};
constexpr BYTE kErasedInfo[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

bool AllErased(const BYTE* data, DWORD bytes) {
  for (DWORD i = 0; i < bytes; ++i)
    if (data[i] != 0xFF) return false;
  return true;
}

// The image's sectors in the order ProgramRegion writes them: one read of the file a sector,
// and past its end the buffer as the last read left it.
class ImageSectors {
 public:
  explicit ImageSectors(const WCHAR* path) { open = file.Open(path, u"rb") != 0; }
  ~ImageSectors() {
    if (open) file.Close();
  }
  bool Open() const { return open; }
  const BYTE* Next(DWORD sectorSize) {
    file.Read(buffer, 1, sectorSize);
    return buffer;
  }

 private:
  CCeFile file;
  bool open = false;
  BYTE buffer[kFlashSectorBytes] = {};
};

}  // namespace

DWORD RegionSectorCount(const CCeUnzipDialog* screen, const FlashRegion& region) {
  return RegionSectorsWritten(region, screen->sectorSize, screen->sectorsPerBlock);
}

int RegionUnchanged(CCeUnzipDialog* screen, const FlashRegion& region, DWORD* sectors) {
  *sectors = 0;
  ImageSectors image(region.tempFile);
  if (!image.Open()) return 0;
  const DWORD spb = screen->sectorsPerBlock;
  const DWORD count = RegionSectorCount(screen, region);
  // The writer's way: the blocks it would skip (marked bad: its block test fails them again)
  // are skipped here too.
  RegionWalk walk;
  RegionWalkStart(&walk, region, spb);
  BYTE back[kFlashSectorBytes];
  SectorInfo info;
  DWORD next = region.firstBlock * spb;  // the flash sector after the last one compared
  for (DWORD i = 0; i < count; ++i) {
    DWORD sector = 0;
    // Where bad blocks leave no room for the last sector, the writer stops at its limit (an
    // erased block there would take it).
    if (!RegionWalkNext(&walk, &sector)) {
      *sectors = i;
      return i >= RegionSectorLimit(region, screen->sectorSize) && !walk.unmarkedSkipped ? 1 : 0;
    }
    // A block passed over that is not marked bad would be tested and used by a rewrite, and
    // every block of the way must be one the block test would pass again: else the flash
    // would not end the same.
    if (walk.unmarkedSkipped) return 0;
    if (sector % spb == 0 && FMD_GetBlockStatus(sector / spb) != BLOCK_STATUS_RESERVED) return 0;
    const BYTE* expected = image.Next(screen->sectorSize);
    if (!FMD_ReadSector(sector, back, &info, 1)) return 0;
    if (std::memcmp(back, expected, screen->sectorSize) != 0) return 0;
    if (std::memcmp(&info, sector % spb == 0 ? kReservedInfo : kErasedInfo, sizeof info) != 0) return 0;
    next = sector + 1;
  }
  // The rest of the last block stays erased after the block test.
  for (; next % spb != 0; ++next) {
    if (!FMD_ReadSector(next, back, &info, 1) || !AllErased(back, screen->sectorSize) ||
        std::memcmp(&info, kErasedInfo, sizeof info) != 0)
      return 0;
  }
  *sectors = count;
  return 1;
}

int VerifyRegion(CCeUnzipDialog* screen, const FlashRegion& region, DWORD sectors) {
  ImageSectors image(region.tempFile);
  if (!image.Open()) return 0;
  RegionWalk walk;
  RegionWalkStart(&walk, region, screen->sectorsPerBlock);
  BYTE back[kFlashSectorBytes];
  for (DWORD i = 0; i < sectors; ++i) {
    const BYTE* expected = image.Next(screen->sectorSize);
    DWORD sector = 0;
    if (!RegionWalkNext(&walk, &sector) || !FMD_ReadSector(sector, back, nullptr, 1) ||
        std::memcmp(back, expected, screen->sectorSize) != 0) {
      NKDbgPrintfW(u"Read-back of region %#x differs at image sector %d\r\n", region.address, i);
      return 0;
    }
  }
  return 1;
}

int BootBlockUnchanged(const BYTE* block, DWORD sectors, DWORD sectorSize) {
  BYTE back[kFlashSectorBytes];
  SectorInfo info;
  for (DWORD s = 0; s < sectors; ++s) {
    if (!FMD_ReadSector(s, back, &info, 1) || std::memcmp(back, block + s * sectorSize, sectorSize) != 0 ||
        std::memcmp(&info, kErasedInfo, sizeof info) != 0)
      return 0;
  }
  return 1;
}

void RebuildBootSector(BYTE* sector, DWORD sectorSize) {
  std::memset(sector, 0xFF, sectorSize);
  CCeFile file;
  if (file.Open(kBootBlockRegion.tempFile, u"rb")) {
    file.Read(sector, 1, sectorSize);
    file.Close();
    NKDbgPrintfW(u"Boot block unreadable: sector 0 rebuilt from NAND.NB0\r\n");
  } else {
    NKDbgPrintfW(u"Boot block unreadable: sector 0 rebuilt erased, BootDelay %d\r\n", kErasedBootDelay);
  }
}

int BootSectorsErased(DWORD first, DWORD sectors, DWORD sectorSize) {
  BYTE back[kFlashSectorBytes];
  SectorInfo info;
  for (DWORD s = first; s < sectors; ++s)
    if (!FMD_ReadSector(s, back, &info, 1) || !AllErased(back, sectorSize) ||
        std::memcmp(&info, kErasedInfo, sizeof info) != 0)
      return 0;
  return 1;
}
