// FMD_InitOffset0 and FMD_GetInfo.
#include "nand_state.h"

PVOID FMD_InitOffset0(LPCWSTR, PVOID, PVOID) {
  NandKernelMode kernelMode;
  // The global holds one mapping, so a repeated call has to release it before mapping anew.
  if (g_Nand.base) {  // initialised again: the earlier window goes
    MmUnmapIoSpace(const_cast<BYTE*>(g_Nand.base), NAND_REGISTER_WINDOW);
    g_Nand.base = nullptr;
  }
  PHYSICAL_ADDRESS registers;
  registers.QuadPart = NAND_REGISTER_BASE;
  auto base = static_cast<volatile BYTE*>(MmMapIoSpace(registers, NAND_REGISTER_WINDOW, FALSE));
  if (!base) return nullptr;
  // Must be set before the reset below, since each register access adds its offset to this base.
  g_Nand.base = base;
  g_Nand.blockOffset = 0;
  g_Nand.sectorOffset = 0;

  NandCommand(NAND_CMD_RESET);
  if (!NandWaitReady()) {
    MmUnmapIoSpace(const_cast<BYTE*>(base), NAND_REGISTER_WINDOW);
    // Cleared so that the next call does not unmap the same window again.
    g_Nand.base = nullptr;
    return nullptr;
  }
  return const_cast<BYTE*>(base);
}

BOOL FMD_GetInfo(PFlashInfo info) {
  if (!info) return FALSE;
  info->flashType = NAND;
  // Blocks below the driver's offset are not counted.
  info->dwNumBlocks = NAND_BLOCKS - g_Nand.blockOffset;
  info->dwBytesPerBlock = NAND_BLOCK_BYTES;
  info->wSectorsPerBlock = NAND_SECTORS_PER_BLOCK;
  info->wDataBytesPerSector = NAND_SECTOR_BYTES;
  return TRUE;
}
