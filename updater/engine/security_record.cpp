/*
 * Reads and advances the version record held in two flash copies. Both entry points first set up
 * the flash driver and fetch its geometry, then decode the copies; a write goes on to test the
 * target block, program one sector and compare what reads back.
 */
#include "security_record.h"

#include <cstring>

#include "nand_driver.h"
#include "update_engine.h"

namespace {

bool ReadInfo(FlashInfo* info) {
  return FMD_InitOffset0(nullptr, nullptr, nullptr) && FMD_GetInfo(info) && info->dwBytesPerBlock &&
         info->wSectorsPerBlock;
}

}  // namespace

ULONGLONG ReadSecurityRecord() {
  FlashInfo info;
  if (!ReadInfo(&info)) return 0;
  SecurityRecords records;
  ReadSecurityCopies(info, &records);
  return records.recorded;
}

int WriteSecurityRecord(CCeUnzipDialog* screen, ULONGLONG version) {
  FlashInfo info;
  if (!ReadInfo(&info)) return 0;
  SecurityRecords records;
  ReadSecurityCopies(info, &records);
  if (version <= records.recorded) return 1;
  // The copy that does not hold the newest record is the one rewritten.
  int target = records.newest == 0 ? 1 : 0;
  // A negative newest gives copy 0 with sequence 1; if copy 0 is newest at sequence 7, copy 1 gets
  // 8.
  ULONGLONG sequence = records.newest < 0 ? 0 : records.copies[records.newest].sequence;
  DWORD block = SecurityRecordBlock(info, target);
  if (block >= info.dwNumBlocks || !TestBlock(screen, block, info.wSectorsPerBlock, info.wDataBytesPerSector))
    return 0;
  BYTE sector[kSecurityRecordSectorBytes], back[kSecurityRecordSectorBytes];
  EncodeSecurityRecord(version, sequence + 1, sector);
  DWORD first = block * info.wSectorsPerBlock;
  if (!FMD_WriteSector(first, sector, nullptr, 1) || !FMD_ReadSector(first, back, nullptr, 1)) return 0;
  return std::memcmp(sector, back, kSecurityRecordBytes) == 0;
}
