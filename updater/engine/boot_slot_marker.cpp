// The boot slot marker and the checksum record of the newest OS image.
#include <cstring>

#include "nand_driver.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace {

// The first block from `start` on that passes the block test; the device's last block ends
// the search (the result is then that last block's successor, which no write reaches).
DWORD FirstGoodBlock(CCeUnzipDialog* screen, DWORD start, const FlashInfo& info) {
  DWORD block = start;
  while (block < info.dwNumBlocks &&
         !TestBlock(screen, block, info.wSectorsPerBlock, info.wDataBytesPerSector))
    ++block;
  return block;
}

// Writes `record` to the first sector of `block` and compares its first `checked` bytes.
bool WriteRecord(DWORD block, const FlashInfo& info, BYTE* record, DWORD checked) {
  BYTE back[kFlashSectorBytes];
  DWORD sector = block * info.wSectorsPerBlock;
  FMD_WriteSector(sector, record, nullptr, 1);
  FMD_ReadSector(sector, back, nullptr, 1);
  return std::memcmp(record, back, checked) == 0;
}

}  // namespace

int ReadBootSlotMarker() {
  FlashInfo info;
  if (!FMD_GetInfo(&info)) return 0;
  DWORD first = kMarkerAreaAddress / info.dwBytesPerBlock;
  DWORD block = first;
  while (block < info.dwNumBlocks && FMD_GetBlockStatus(block) != BLOCK_STATUS_RESERVED) ++block;
  if (block >= info.dwNumBlocks) return 0;
  BYTE sector[kFlashSectorBytes] = {};
  FMD_ReadSector(block * info.wSectorsPerBlock, sector, nullptr, 1);
  if (std::memcmp(sector, kMarkerMagic, kMarkerMagicLength) != 0) return 0;
  const BYTE* name = sector + kMarkerNameOffset;
  return (name[0] == '2' && name[1] == 'n' && name[2] == 'd') ? 0 : 1;
}

int WriteBootSlotMarker(CCeUnzipDialog* screen, const char* slotName, DWORD checksum) {
  FlashInfo info;
  if (!FMD_GetInfo(&info)) return 0;
  DWORD first = kMarkerAreaAddress / info.dwBytesPerBlock;

  DWORD markerBlock = FirstGoodBlock(screen, first, info);
  if (markerBlock >= info.dwNumBlocks) return 0;
  BYTE record[kFlashSectorBytes];
  std::memset(record, 0xFF, sizeof record);
  std::memcpy(record, kMarkerMagic, kMarkerMagicLength);
  record[kMarkerMagicLength] = ' ';
  std::memcpy(record + kMarkerNameOffset, slotName, 3);
  if (!WriteRecord(markerBlock, info, record, kMarkerCheckedBytes)) return 0;

  bool firstSlot = std::strcmp(slotName, "1st") == 0;
  DWORD checksumBlock = FirstGoodBlock(screen, first + (firstSlot ? kChecksumFirstOffset : kChecksumSecondOffset), info);
  if (checksumBlock >= info.dwNumBlocks) return 0;
  std::memset(record, 0xFF, sizeof record);
  for (int i = 0; i < 4; ++i) record[i] = static_cast<BYTE>(checksum >> (8 * i));
  // Bytes 0-4: the checksum and the first filler byte.
  if (!WriteRecord(checksumBlock, info, record, 5)) return 0;
  return 1;
}
