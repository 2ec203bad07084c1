// NandEcc: the 3-byte Hamming code of each 512-byte part of a NAND page. It corrects one
// flipped data bit per part and detects two.
#pragma once

#include "platform/windows.h"

enum NandEccResult {
  NANDECC_OK = 0,              // codes equal
  NANDECC_CORRECTED = 1,       // one data bit was wrong and has been flipped back
  NANDECC_CODE_BIT_ERROR = 2,  // exactly one bit of the stored code differs; data unchanged
  NANDECC_UNCORRECTABLE = 3,   // any other difference
};

class NandEcc {
 public:
  static constexpr DWORD kPartBytes = 512;
  static constexpr DWORD kCodeBytes = 3;
  static constexpr DWORD kPartsPerSector = 4;
  static constexpr DWORD kSectorCodeBytes = kCodeBytes * kPartsPerSector;

  // Stores the code of one 512-byte part (at any address) into `ecc`: the complement of the
  // 24 parity bits, least significant byte first.
  static void Compute(BYTE* ecc, const BYTE* part);

  // Compares the code computed over `part` as read with the code stored for it. For
  // NANDECC_CORRECTED the part is repaired in place and, where given, `byteIndex` and
  // `value` receive the index and the repaired value of the byte.
  static int Correct(const BYTE* computed, const BYTE* stored, BYTE* part,
                     DWORD* byteIndex = nullptr, BYTE* value = nullptr);

  // The read path's check of one 2048-byte sector against its 12 stored code bytes:
  // 1 (accept; single data-bit errors corrected in `data`) or 0 (reject).
  // `sector` only names the sector in the messages.
  static BOOL CheckSector(DWORD sector, BYTE* data, const BYTE* computed, const BYTE* stored);
};
