// NandEcc::CheckSector: the four parts of a sector against their stored codes.
#include "nand_ecc.h"

// Accepts a sector outright when its twelve code bytes match; otherwise passes its four parts in
// turn to Correct, which repairs single-bit errors in `data`. The first part reported as
// unrepaired rejects the sector, and repairs already made to earlier parts stay in `data`.
BOOL NandEcc::CheckSector(DWORD sector, BYTE* data, const BYTE* computed, const BYTE* stored) {
  BOOL differ = FALSE;
  for (DWORD i = 0; i < kSectorCodeBytes; i++) {
    if (computed[i] != stored[i]) {
      NKDbgPrintfW(u"FMD: ERROR - ECC Values are different! pbECC = 0x%x wData= 0x%x \n",
                   computed[i], stored[i]);
      differ = TRUE;
    }
  }
  if (!differ) return TRUE;

  for (DWORD k = 0; k < kPartsPerSector; k++) {
    int result = Correct(computed + kCodeBytes * k, stored + kCodeBytes * k, data + kPartBytes * k);
    if (result == NANDECC_CODE_BIT_ERROR || result == NANDECC_UNCORRECTABLE) {
      NKDbgPrintfW(u"FMD: ERROR - Sector data (sector 0x%x) Unable to correct invalid data!\r\n",
                   sector);
      return FALSE;
    }
  }
  return TRUE;
}
