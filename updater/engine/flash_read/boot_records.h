// What the boot loader finds in the marker area and which OS slot it starts.
//
// Marker: the first block from the marker area's start whose status is exactly reserved; its
// first sector starts with "SylvantM", and bytes 9-11 "2nd" name slot "2nd", anything else
// slot "1st". Checksum record of a slot: the first block with status exactly reserved within
// the record's window (8 blocks from area + 8 for "1st", area + 16 for "2nd"); bytes 0-3 hold
// the sum and every other byte of the sector is 0xFF, or the block holds no record. A slot
// is verified when its record equals the 32-bit sum of the little-endian words of its 9217
// sectors, read with the region block-skip rule. The loader starts the marker's slot when it
// is verified, otherwise the other slot when that one is; without a valid marker it tries
// "1st", then "2nd".
#pragma once

#include "nand_driver.h"
#include "nand_layout.h"

constexpr int BOOT_SLOT_NONE = -1;
constexpr int BOOT_SLOT_FIRST = 0;
constexpr int BOOT_SLOT_SECOND = 1;
constexpr DWORD kRecordWindowBlocks = 8;

struct SlotRecord {
  BOOL present;    // a record block was found
  DWORD block;
  DWORD stored;
  BOOL summed;     // the slot's sum was computed (every sector read)
  DWORD computed;
};

struct BootRecords {
  BOOL markerValid;
  DWORD markerBlock;
  int markerSlot;          // BOOT_SLOT_FIRST or BOOT_SLOT_SECOND
  SlotRecord records[2];   // by slot
  int bootSlot;            // the slot the loader starts, or BOOT_SLOT_NONE
};

const FlashRegion& SlotRegion(int slot);
// The sum over the slot's 9217 sectors; 0 when a sector cannot be read or the slot's blocks
// run out.
BOOL SumSlot(int slot, DWORD* sum);
BOOL SlotVerified(const SlotRecord& record);
// Reads the marker and both records. With `sumBoth` every present record is checked against
// its slot; otherwise only as far as the loader's choice needs (the first verified slot in
// its order ends the search).
BOOL ReadBootRecords(BootRecords* out, BOOL sumBoth);
