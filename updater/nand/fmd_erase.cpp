// FMD_EraseBlock.
#include "nand_state.h"

BOOL FMD_EraseBlock(BLOCK_ID block) {
  if (!NandBlockValid(block)) return FALSE;
  NandKernelMode kernelMode;
  NandSetWriteEnable(1);

  // The chip is addressed by page: with 64 sectors per block and offset 0, block 3 starts at row
  // 192.
  const DWORD row = (block + g_Nand.blockOffset) * NAND_SECTORS_PER_BLOCK;
  NandCommand(NAND_CMD_ERASE);
  NandRowAddress(row);
  NandCommand(NAND_CMD_ERASE_CONFIRM);
  BYTE status = 0;
  BOOL ready = NandWaitReadyAfterOperation(&status);

  // Lowered before the result is judged, so a timeout or failed erase also ends with writing
  // disabled.
  NandSetWriteEnable(0);
  return ready && !(status & NAND_STATUS_FAIL);
}
