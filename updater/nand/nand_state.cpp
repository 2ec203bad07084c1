// The driver's global state and the range checks of sector and block numbers.
#include "nand_state.h"

NandState g_Nand = {nullptr, 0, 0, NAND_ADDRESS_CYCLES};

BOOL NandSectorsValid(SECTOR_ADDR startSector, DWORD count) {
  const DWORD sectors = (NAND_BLOCKS - g_Nand.blockOffset) * NAND_SECTORS_PER_BLOCK;
  return g_Nand.base != nullptr && startSector < sectors && count <= sectors - startSector;
}

BOOL NandBlockValid(BLOCK_ID block) {
  return g_Nand.base != nullptr && block < NAND_BLOCKS - g_Nand.blockOffset;
}
