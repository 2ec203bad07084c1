// The block-skip rule of every reader of a flash region: inside a region, only blocks marked
// reserved (tested good by the updater's block test) hold the image; any other block, bad,
// erased or unmarked, is not part of it. The updater skips exactly these blocks when it
// writes, so writer and reader agree on where each sector of the image lies.
#pragma once

#include "nand_driver.h"
#include "nand_layout.h"

// 1 when a block with this FMD_GetBlockStatus value holds image data.
inline BOOL IsImageBlock(DWORD status) {
  return (status & BLOCK_STATUS_BAD) == 0 && (status & BLOCK_STATUS_RESERVED) != 0;
}

// Walks the sectors of a region's image in order, over the image blocks of the region's
// blocks firstBlock..lastBlock.
struct RegionWalk {
  DWORD block;            // the image block being read
  DWORD lastBlock;
  DWORD sectorsPerBlock;
  DWORD sectorInBlock;    // next sector within `block`
  DWORD skippedBlocks;    // blocks of the span passed over so far
  DWORD unmarkedSkipped;  // of these, the ones not marked bad (erased, unmarked, unreadable):
                          // a writer's block test would try them again
};

void RegionWalkStart(RegionWalk* walk, const FlashRegion& region, DWORD sectorsPerBlock);
// The flash sector of the image's next sector; 0 when the region's blocks hold no more.
BOOL RegionWalkNext(RegionWalk* walk, DWORD* sector);
