// FMD_ReadSector: one Read Page per 512-byte part, then the spare area by Random Data
// Output; every part's ECC is computed on the way and checked against the stored codes.
#include "nand_ecc.h"
#include "nand_state.h"

namespace {

// Opens a page at a column: 0x00, column, row, 0x30, wait, then 0x00 back to data output.
BOOL NandOpenPage(DWORD row, BYTE columnHigh) {
  NandCommand(NAND_CMD_READ);
  NandAddress(0x00);
  NandAddress(columnHigh);
  NandRowAddress(row);
  NandCommand(NAND_CMD_READ_CONFIRM);
  if (!NandWaitReady()) return FALSE;
  NandCommand(NAND_CMD_READ);
  return TRUE;
}

}  // namespace

BOOL FMD_ReadSector(SECTOR_ADDR startSector, LPBYTE data, PSectorInfo info, DWORD count) {
  if (!NandSectorsValid(startSector, count)) return FALSE;
  NandKernelMode kernelMode;
  NandCommand(NAND_CMD_RESET);

  for (DWORD i = 0; i < count; i++) {
    const DWORD row = startSector + i + g_Nand.sectorOffset;
    LPBYTE sectorData = data;
    alignas(4) BYTE computed[NAND_SECTOR_ECC_BYTES];

    for (DWORD k = 0; k < NAND_PARTS_PER_SECTOR; k++) {
      if (!NandWaitReady()) return FALSE;
      if (data) {
        if (!NandOpenPage(row, static_cast<BYTE>(NAND_COLUMN_HIGH_PER_PART * k))) return FALSE;
        NandReadData(data, NAND_PART_BYTES);
        NandEcc::Compute(computed + NandEcc::kCodeBytes * k, data);
        data += NAND_PART_BYTES;
      }
    }

    if (sectorData) {
      NandCommand(NAND_CMD_RANDOM_OUT);
      NandAddress(0x00);
      NandAddress(NAND_SPARE_COLUMN_HIGH);
      NandCommand(NAND_CMD_RANDOM_OUT_CONFIRM);
    } else if (!NandOpenPage(row, NAND_SPARE_COLUMN_HIGH)) {
      return FALSE;
    }

    if (info) {
      NandReadData(reinterpret_cast<LPBYTE>(info), NAND_SECTOR_INFO_BYTES);
      info++;
    }

    if (sectorData) {
      alignas(4) BYTE discard[NAND_SECTOR_INFO_BYTES];
      alignas(4) BYTE stored[NAND_SECTOR_ECC_BYTES];
      if (!info) NandReadData(discard, NAND_SECTOR_INFO_BYTES);
      NandReadData(stored, NAND_SECTOR_ECC_BYTES);
      if (!NandEcc::CheckSector(startSector + i, sectorData, computed, stored)) return FALSE;
    }
  }
  return TRUE;
}
