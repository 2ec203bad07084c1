/*
 * Maps a region's image sectors, in order, to flash sector numbers. RegionWalkStart must fill the
 * walk first; it then carries the position from one RegionWalkNext call to the next.
 */
#include "region_walk.h"

void RegionWalkStart(RegionWalk* walk, const FlashRegion& region, DWORD sectorsPerBlock) {
  walk->block = region.firstBlock;
  walk->lastBlock = region.lastBlock;
  walk->sectorsPerBlock = sectorsPerBlock;
  walk->sectorInBlock = 0;
  walk->skippedBlocks = 0;
  walk->unmarkedSkipped = 0;
}

BOOL RegionWalkNext(RegionWalk* walk, DWORD* sector) {
  // Moving on waits until another sector is wanted, so blocks after the last sector read are not
  // counted as skipped.
  if (walk->sectorInBlock == walk->sectorsPerBlock) {
    ++walk->block;
    walk->sectorInBlock = 0;
  }
  if (walk->sectorInBlock == 0) {
    for (; walk->block <= walk->lastBlock; ++walk->block) {
      DWORD status = FMD_GetBlockStatus(walk->block);
      if (IsImageBlock(status)) break;
      ++walk->skippedBlocks;
      if (!(status & BLOCK_STATUS_BAD)) ++walk->unmarkedSkipped;
    }
    if (walk->block > walk->lastBlock) return 0;
  }
  *sector = walk->block * walk->sectorsPerBlock + walk->sectorInBlock;
  ++walk->sectorInBlock;
  return 1;
}
