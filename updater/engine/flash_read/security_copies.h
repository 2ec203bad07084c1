// The two copies of the security record in the marker area (blocks 284 and 286 with 128 KiB
// blocks): the security version of the device's last completed signed update. The updater
// reads and writes them with this code, and nandimg shows them with it.
//
// A copy is the first sector of its block, and counts only in a block whose status is exactly
// reserved (tested good by the updater's block test): magic "KXSECVER" (8), version (8),
// sequence (8), CRC-32 of bytes 0-23 (4), little-endian, then 0xFF. The recorded version is
// the highest version of a valid copy; the newest copy is the valid one with the highest
// sequence, and a new value goes to the other one.
#pragma once

#include "nand_driver.h"
#include "nand_layout.h"

constexpr DWORD kSecurityRecordOffsets[2] = {28, 30};  // blocks after the marker area's start
constexpr char kSecurityRecordMagic[] = "KXSECVER";
constexpr DWORD kSecurityRecordBytes = 28;  // the bytes of a record before its 0xFF fill
constexpr DWORD kSecurityRecordSectorBytes = 2048;

// What a copy's block holds.
constexpr int SECURITY_COPY_ERASED = 0;   // nothing: the block not marked reserved, or its sector erased
constexpr int SECURITY_COPY_VALID = 1;
constexpr int SECURITY_COPY_DAMAGED = 2;  // a bad block, a sector that does not read, or no record

struct SecurityCopy {
  int state;
  DWORD block;
  ULONGLONG version;   // valid copies only
  ULONGLONG sequence;
};

struct SecurityRecords {
  SecurityCopy copies[2];
  int newest;          // the copy with the newest record, -1 when no copy is valid
  ULONGLONG recorded;  // the highest version of a valid copy; 0 when none (never updated signed)
};

DWORD SecurityRecordBlock(const FlashInfo& info, int copy);
// Reads both copies through the driver.
void ReadSecurityCopies(const FlashInfo& info, SecurityRecords* out);
// The first sector of a copy that records `version` with `sequence` (`sector` holds
// kSecurityRecordSectorBytes).
void EncodeSecurityRecord(ULONGLONG version, ULONGLONG sequence, BYTE* sector);
