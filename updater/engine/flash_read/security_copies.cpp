/*
 * Reads, judges and encodes the two security record copies. ReadSecurityCopies classifies each
 * copy through ReadCopy and derives the newest copy and the recorded version from the valid ones
 * alone. EncodeSecurityRecord only fills a buffer, using the same offsets and CRC routine as the
 * reading side, so both must change together.
 */
#include "security_copies.h"

#include <zlib.h>

#include <cstring>

#include "package_signature.h"

namespace {

constexpr DWORD kMagicBytes = 8;
constexpr DWORD kVersionAt = 8;
constexpr DWORD kSequenceAt = 16;
constexpr DWORD kCrcAt = 24;
constexpr BYTE kErased = 0xFF;

DWORD RecordCrc(const BYTE* sector) { return static_cast<DWORD>(crc32(0L, sector, kCrcAt)); }

DWORD StoredCrc(const BYTE* sector) {
  const BYTE* p = sector + kCrcAt;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}

bool AllErased(const BYTE* sector) {
  for (DWORD i = 0; i < kSecurityRecordSectorBytes; ++i)
    if (sector[i] != kErased) return false;
  return true;
}

void ReadCopy(const FlashInfo& info, int copy, SecurityCopy* out) {
  *out = SecurityCopy{SECURITY_COPY_ERASED, SecurityRecordBlock(info, copy), 0, 0};
  if (out->block >= info.dwNumBlocks) return;
  DWORD status = FMD_GetBlockStatus(out->block);
  // Tested before the reserved check, which would otherwise leave a bad block reported as erased.
  if (status & BLOCK_STATUS_BAD) {
    out->state = SECURITY_COPY_DAMAGED;
    return;
  }
  if (status != BLOCK_STATUS_RESERVED) return;
  BYTE sector[kSecurityRecordSectorBytes];
  if (!FMD_ReadSector(out->block * info.wSectorsPerBlock, sector, nullptr, 1)) {
    out->state = SECURITY_COPY_DAMAGED;
    return;
  }
  // A reserved block with a blank first sector counts as erased; without this test it would fail
  // the magic comparison and be reported as damaged.
  if (AllErased(sector)) return;
  if (std::memcmp(sector, kSecurityRecordMagic, kMagicBytes) != 0 || StoredCrc(sector) != RecordCrc(sector)) {
    out->state = SECURITY_COPY_DAMAGED;
    return;
  }
  out->state = SECURITY_COPY_VALID;
  out->version = ReadLe64(sector + kVersionAt);
  out->sequence = ReadLe64(sector + kSequenceAt);
}

}  // namespace

DWORD SecurityRecordBlock(const FlashInfo& info, int copy) {
  return kMarkerAreaAddress / info.dwBytesPerBlock + kSecurityRecordOffsets[copy];
}

void ReadSecurityCopies(const FlashInfo& info, SecurityRecords* out) {
  out->newest = -1;
  out->recorded = 0;
  for (int i = 0; i < 2; ++i) {
    SecurityCopy& c = out->copies[i];
    ReadCopy(info, i, &c);
    if (c.state != SECURITY_COPY_VALID) continue;
    if (c.version > out->recorded) out->recorded = c.version;
    // Chosen by sequence, apart from the highest version: with version 5, sequence 7 in copy 0 and
    // version 4, sequence 8 in copy 1, newest is 1 but recorded is 5. Equal sequences keep copy 0.
    if (out->newest < 0 || c.sequence > out->copies[out->newest].sequence) out->newest = i;
  }
}

void EncodeSecurityRecord(ULONGLONG version, ULONGLONG sequence, BYTE* sector) {
  std::memset(sector, kErased, kSecurityRecordSectorBytes);
  std::memcpy(sector, kSecurityRecordMagic, kMagicBytes);
  WriteLe64(sector + kVersionAt, version);
  WriteLe64(sector + kSequenceAt, sequence);
  // The CRC covers bytes 0-23, so magic, version and sequence must be in place by now.
  DWORD crc = RecordCrc(sector);
  for (int i = 0; i < 4; ++i) sector[kCrcAt + i] = static_cast<BYTE>(crc >> (8 * i));
}
