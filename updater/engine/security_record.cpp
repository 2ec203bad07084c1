#include "security_record.h"

#include <zlib.h>

#include <cstring>

#include "nand_driver.h"
#include "nand_layout.h"
#include "package_signature.h"
#include "update_engine.h"

namespace {

// Record sector: magic (8), version (8), sequence (8), CRC-32 of bytes 0-23 (4), then 0xFF.
constexpr DWORD kVersionAt = 8;
constexpr DWORD kSequenceAt = 16;
constexpr DWORD kCrcAt = 24;
constexpr DWORD kRecordBytes = 28;

struct RecordCopy {
  int valid = 0;
  ULONGLONG version = 0;
  ULONGLONG sequence = 0;
};

DWORD RecordCrc(const BYTE* sector) {
  return static_cast<DWORD>(crc32(0L, sector, kCrcAt));
}

DWORD RecordBlock(const FlashInfo& info, int copy) {
  return kMarkerAreaAddress / info.dwBytesPerBlock + kSecurityRecordOffsets[copy];
}

RecordCopy ReadCopy(const FlashInfo& info, int copy) {
  RecordCopy result;
  DWORD block = RecordBlock(info, copy);
  if (block >= info.dwNumBlocks || FMD_GetBlockStatus(block) != BLOCK_STATUS_RESERVED) return result;
  BYTE sector[kFlashSectorBytes];
  if (!FMD_ReadSector(block * info.wSectorsPerBlock, sector, nullptr, 1)) return result;
  DWORD crc = sector[kCrcAt] | sector[kCrcAt + 1] << 8 | sector[kCrcAt + 2] << 16 | static_cast<DWORD>(sector[kCrcAt + 3]) << 24;
  if (std::memcmp(sector, kSecurityRecordMagic, 8) != 0 || crc != RecordCrc(sector)) return result;
  result.valid = 1;
  result.version = ReadLe64(sector + kVersionAt);
  result.sequence = ReadLe64(sector + kSequenceAt);
  return result;
}

bool ReadInfo(FlashInfo* info) {
  return FMD_InitOffset0(nullptr, nullptr, nullptr) && FMD_GetInfo(info) && info->dwBytesPerBlock &&
         info->wSectorsPerBlock;
}

}  // namespace

ULONGLONG ReadSecurityRecord() {
  FlashInfo info;
  if (!ReadInfo(&info)) return 0;
  ULONGLONG version = 0;
  for (int copy = 0; copy < 2; ++copy) {
    RecordCopy c = ReadCopy(info, copy);
    if (c.valid && c.version > version) version = c.version;
  }
  return version;
}

int WriteSecurityRecord(CCeUnzipDialog* screen, ULONGLONG version) {
  FlashInfo info;
  if (!ReadInfo(&info)) return 0;
  RecordCopy copies[2] = {ReadCopy(info, 0), ReadCopy(info, 1)};
  ULONGLONG recorded = 0, sequence = 0;
  int newest = -1;
  for (int i = 0; i < 2; ++i) {
    if (!copies[i].valid) continue;
    if (copies[i].version > recorded) recorded = copies[i].version;
    if (newest < 0 || copies[i].sequence > copies[newest].sequence) newest = i;
    if (copies[i].sequence > sequence) sequence = copies[i].sequence;
  }
  if (version <= recorded) return 1;
  // The copy that does not hold the newest record is the one rewritten.
  int target = newest == 0 ? 1 : 0;
  DWORD block = RecordBlock(info, target);
  if (block >= info.dwNumBlocks || !TestBlock(screen, block, info.wSectorsPerBlock, info.wDataBytesPerSector))
    return 0;
  BYTE sector[kFlashSectorBytes], back[kFlashSectorBytes];
  std::memset(sector, 0xFF, sizeof sector);
  std::memcpy(sector, kSecurityRecordMagic, 8);
  WriteLe64(sector + kVersionAt, version);
  WriteLe64(sector + kSequenceAt, sequence + 1);
  DWORD crc = RecordCrc(sector);
  for (int i = 0; i < 4; ++i) sector[kCrcAt + i] = static_cast<BYTE>(crc >> (8 * i));
  DWORD first = block * info.wSectorsPerBlock;
  if (!FMD_WriteSector(first, sector, nullptr, 1) || !FMD_ReadSector(first, back, nullptr, 1)) return 0;
  return std::memcmp(sector, back, kRecordBytes) == 0;
}
