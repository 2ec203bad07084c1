// Block status in the SectorInfo of a block's first page: FMD_GetBlockStatus,
// FMD_SetBlockStatus and NandMarkBlockBad. Marks are programmed without an erase (bits are
// only cleared); an erase of the block removes them.
#include "nand_state.h"

namespace {

constexpr BYTE kGoodBlock = 0xFF;
constexpr BYTE kBadBlockMark = 0x00;

// Read Status after a Reset, in kernel mode.
BOOL NandResetAndWait() {
  NandKernelMode kernelMode;
  NandCommand(NAND_CMD_RESET);
  return NandWaitReady();
}

}  // namespace

DWORD FMD_GetBlockStatus(BLOCK_ID block) {
  if (!NandBlockValid(block) || !NandResetAndWait()) return BLOCK_STATUS_UNKNOWN;
  SectorInfo info;
  if (!FMD_ReadSector(block * NAND_SECTORS_PER_BLOCK, nullptr, &info, 1))
    return BLOCK_STATUS_UNKNOWN;
  if (info.bBadBlock != kGoodBlock) return BLOCK_STATUS_BAD;

  DWORD status = 0;
  if (!(info.bOEMReserved & OEM_BLOCK_READONLY)) status |= BLOCK_STATUS_READONLY;
  if (!(info.bOEMReserved & OEM_BLOCK_RESERVED)) status |= BLOCK_STATUS_RESERVED;
  return status;
}

BOOL NandMarkBlockBad(BLOCK_ID block) {
  if (!NandBlockValid(block)) return FALSE;
  NandKernelMode kernelMode;
  if (!NandResetAndWait()) return FALSE;
  SectorInfo info = {0xFFFFFFFF, 0xFF, kBadBlockMark, 0xFFFF};
  return FMD_WriteSector(block * NAND_SECTORS_PER_BLOCK, nullptr, &info, 1);
}

BOOL FMD_SetBlockStatus(BLOCK_ID block, DWORD status) {
  if (status & BLOCK_STATUS_BAD) {
    if (!NandMarkBlockBad(block)) return FALSE;
  }
  if (!(status & (BLOCK_STATUS_READONLY | BLOCK_STATUS_RESERVED))) return TRUE;

  SectorInfo info;
  if (!FMD_ReadSector(block * NAND_SECTORS_PER_BLOCK, nullptr, &info, 1)) return FALSE;
  if (status & BLOCK_STATUS_READONLY) info.bOEMReserved &= static_cast<BYTE>(~OEM_BLOCK_READONLY);
  if (status & BLOCK_STATUS_RESERVED) info.bOEMReserved &= static_cast<BYTE>(~OEM_BLOCK_RESERVED);
  return FMD_WriteSector(block * NAND_SECTORS_PER_BLOCK, nullptr, &info, 1);
}
