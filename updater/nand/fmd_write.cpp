// FMD_WriteSector: Page Program with each part's ECC, the SectorInfo and the codes in the
// spare area; write enable raised for the whole batch.
#include "nand_ecc.h"
#include "nand_state.h"

namespace {

const BYTE kNoSectorInfo[NAND_SECTOR_INFO_BYTES] = {0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF};

// Sends one page's data parts, each followed by Random Data Input to the next part's column
// (the spare area after the last), then the SectorInfo and the ECC bytes.
void NandSendPageData(const BYTE* data, const SectorInfo* info) {
  alignas(4) BYTE ecc[NAND_SECTOR_ECC_BYTES];
  for (DWORD k = 0; k < NAND_PARTS_PER_SECTOR; k++) {
    NandWriteData(data, NAND_PART_BYTES);
    NandEcc::Compute(ecc + NandEcc::kCodeBytes * k, data);
    NandCommand(NAND_CMD_RANDOM_IN);
    NandAddress(0x00);
    NandAddress(static_cast<BYTE>(NAND_COLUMN_HIGH_PER_PART * (k + 1)));
    data += NAND_PART_BYTES;
  }
  NandWriteData(info ? reinterpret_cast<const BYTE*>(info) : kNoSectorInfo, NAND_SECTOR_INFO_BYTES);
  NandWriteData(ecc, NAND_SECTOR_ECC_BYTES);
}

}  // namespace

BOOL FMD_WriteSector(SECTOR_ADDR startSector, LPBYTE data, PSectorInfo info, DWORD count) {
  if (!data && !info) return FALSE;
  if (!NandSectorsValid(startSector, count)) return FALSE;
  NandKernelMode kernelMode;
  NandSetWriteEnable(1);

  BOOL result = TRUE;
  for (DWORD i = 0; i < count && result; i++) {
    const DWORD row = startSector + i + g_Nand.sectorOffset;
    NandCommand(NAND_CMD_PROGRAM);
    if (data) {
      NandAddress(0x00);
      NandAddress(0x00);
      NandRowAddress(row);
      NandSendPageData(data, info);
      data += NAND_SECTOR_BYTES;
    } else {
      NandAddress(0x00);
      NandAddress(NAND_SPARE_COLUMN_HIGH);
      NandRowAddress(row);
      NandWriteData(reinterpret_cast<const BYTE*>(info), NAND_SECTOR_INFO_BYTES);
    }
    if (info) info++;
    NandCommand(NAND_CMD_PROGRAM_CONFIRM);

    BYTE status = 0;
    if (!NandWaitReadyAfterOperation(&status) || (status & NAND_STATUS_FAIL)) {
      NKDbgPrintfW(u"FMD: ERROR - program of sector 0x%x failed (status 0x%x)\r\n",
                   startSector + i, status);
      result = FALSE;
    }
  }

  NandSetWriteEnable(0);
  return result;
}
