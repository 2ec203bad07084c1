/*
 * Works out from the flash which OS slot the boot loader would start. ReadBootRecords first
 * locates the marker and both checksum records, then sums the slots in the marker's order until
 * one matches its record. SumSlot reads through the region walk, so it passes over the same blocks
 * as the writer. Results gather in one BootRecords, whose markerValid, present and summed flags
 * tell which values count.
 */
#include "boot_records.h"

#include <cstring>
#include <initializer_list>

#include "region_walk.h"

namespace {

constexpr DWORD kSectorBytes = 2048;

DWORD Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

void ReadMarker(const FlashInfo& info, BootRecords* out) {
  // With 128 KiB blocks the search starts at block 256 and may run to the device's end, so it can
  // stop on a checksum record's block; the magic test then rejects that block.
  DWORD block = kMarkerAreaAddress / info.dwBytesPerBlock;
  while (block < info.dwNumBlocks && FMD_GetBlockStatus(block) != BLOCK_STATUS_RESERVED) ++block;
  if (block >= info.dwNumBlocks) return;
  BYTE sector[kSectorBytes];
  if (!FMD_ReadSector(block * info.wSectorsPerBlock, sector, nullptr, 1)) return;
  if (std::memcmp(sector, kMarkerMagic, kMarkerMagicLength) != 0) return;
  const BYTE* name = sector + kMarkerNameOffset;
  out->markerValid = 1;
  out->markerBlock = block;
  out->markerSlot = (name[0] == '2' && name[1] == 'n' && name[2] == 'd') ? BOOT_SLOT_SECOND : BOOT_SLOT_FIRST;
}

void ReadRecord(const FlashInfo& info, int slot, SlotRecord* out) {
  DWORD start = kMarkerAreaAddress / info.dwBytesPerBlock +
                (slot == BOOT_SLOT_FIRST ? kChecksumFirstOffset : kChecksumSecondOffset);
  for (DWORD b = start; b < start + kRecordWindowBlocks && b < info.dwNumBlocks; ++b) {
    if (FMD_GetBlockStatus(b) != BLOCK_STATUS_RESERVED) continue;
    BYTE sector[kSectorBytes];
    // The first reserved block decides: a failed read, or a byte other than 0xFF after the sum,
    // ends the search without trying a later block.
    if (!FMD_ReadSector(b * info.wSectorsPerBlock, sector, nullptr, 1)) return;
    for (DWORD i = 4; i < kSectorBytes; ++i)
      if (sector[i] != 0xFF) return;
    out->present = 1;
    out->block = b;
    out->stored = Le32(sector);
    return;
  }
}

void Sum(int slot, SlotRecord* record) {
  // A slot already summed is not read again when sumBoth asks a second time; a sum that failed is
  // retried.
  if (record->present && !record->summed) record->summed = SumSlot(slot, &record->computed);
}

}  // namespace

const FlashRegion& SlotRegion(int slot) { return slot == BOOT_SLOT_SECOND ? kNkSecondRegion : kNkFirstRegion; }

BOOL SumSlot(int slot, DWORD* sum) {
  FlashInfo info;
  if (!FMD_GetInfo(&info)) return 0;
  const DWORD sectors = RegionSectorsWritten(SlotRegion(slot), info.wDataBytesPerSector, info.wSectorsPerBlock);
  RegionWalk walk;
  RegionWalkStart(&walk, SlotRegion(slot), info.wSectorsPerBlock);
  BYTE data[kSectorBytes];
  DWORD total = 0;
  for (DWORD i = 0; i < sectors; ++i) {
    DWORD sector = 0;
    if (!RegionWalkNext(&walk, &sector) || !FMD_ReadSector(sector, data, nullptr, 1)) return 0;
    for (DWORD w = 0; w < kSectorBytes; w += 4) total += Le32(data + w);
  }
  *sum = total;
  return 1;
}

BOOL SlotVerified(const SlotRecord& record) {
  return record.present && record.summed && record.computed == record.stored;
}

BOOL ReadBootRecords(BootRecords* out, BOOL sumBoth) {
  std::memset(out, 0, sizeof *out);
  out->markerSlot = BOOT_SLOT_FIRST;
  out->bootSlot = BOOT_SLOT_NONE;
  FlashInfo info;
  if (!FMD_GetInfo(&info)) return 0;
  ReadMarker(info, out);
  for (int slot : {BOOT_SLOT_FIRST, BOOT_SLOT_SECOND}) ReadRecord(info, slot, &out->records[slot]);
  // Slots are numbered 0 and 1, so 1 - markerSlot is the other slot.
  const int order[2] = {out->markerSlot, 1 - out->markerSlot};
  for (int slot : order) {
    Sum(slot, &out->records[slot]);
    if (SlotVerified(out->records[slot])) {
      out->bootSlot = slot;
      break;
    }
  }
  if (sumBoth)
    for (int slot : {BOOT_SLOT_FIRST, BOOT_SLOT_SECOND}) Sum(slot, &out->records[slot]);
  return 1;
}
