// The NAND flash media driver: direct control of the large-page NAND chip through its
// interface registers, with the ECC of NandEcc on every 512-byte part. Plain functions over
// one global driver state, set up by FMD_InitOffset0.
#pragma once

#include "platform/windows.h"

using SECTOR_ADDR = ULONG;
using BLOCK_ID = ULONG;

enum FLASH_TYPE { NAND = 0, NOR = 1 };

struct FlashInfo {
  FLASH_TYPE flashType;
  DWORD dwNumBlocks;
  DWORD dwBytesPerBlock;
  WORD wSectorsPerBlock;
  WORD wDataBytesPerSector;
};
using PFlashInfo = FlashInfo*;

// Stored at columns 2048..2055 of a page; only the first page of a block carries meaning.
struct SectorInfo {
  DWORD dwReserved1;
  BYTE bOEMReserved;  // bit 0x01 cleared: reserved; bit 0x02 cleared: read-only
  BYTE bBadBlock;     // 0xFF: good; anything else: bad
  WORD wReserved2;
};
using PSectorInfo = SectorInfo*;
static_assert(sizeof(SectorInfo) == 8);

constexpr DWORD BLOCK_STATUS_UNKNOWN = 0x01;
constexpr DWORD BLOCK_STATUS_BAD = 0x02;
constexpr DWORD BLOCK_STATUS_READONLY = 0x04;
constexpr DWORD BLOCK_STATUS_RESERVED = 0x08;

constexpr BYTE OEM_BLOCK_RESERVED = 0x01;
constexpr BYTE OEM_BLOCK_READONLY = 0x02;

// Maps the registers and resets the chip. The arguments are ignored. Returns the register
// window, or null when it cannot be mapped or the chip does not become ready.
PVOID FMD_InitOffset0(LPCWSTR activeKey, PVOID regIn, PVOID regOut);
// 1 after filling `info`; 0 for a null pointer.
BOOL FMD_GetInfo(PFlashInfo info);
// Reads `count` sectors (2048 data bytes and/or 8 SectorInfo bytes each; either buffer may be
// null). Data is ECC-checked and corrected; 0 when a sector is rejected.
BOOL FMD_ReadSector(SECTOR_ADDR startSector, LPBYTE data, PSectorInfo info, DWORD count);
// Programs `count` sectors; 0 when both buffers are null or the chip reports a failure.
BOOL FMD_WriteSector(SECTOR_ADDR startSector, LPBYTE data, PSectorInfo info, DWORD count);
// 1 when the chip reports the erase passed.
BOOL FMD_EraseBlock(BLOCK_ID block);
// 0, or the OR of BLOCK_STATUS_READONLY and BLOCK_STATUS_RESERVED; BLOCK_STATUS_BAD alone
// for a bad block; BLOCK_STATUS_UNKNOWN when the block cannot be read.
DWORD FMD_GetBlockStatus(BLOCK_ID block);
BOOL FMD_SetBlockStatus(BLOCK_ID block, DWORD status);

BOOL NandMarkBlockBad(BLOCK_ID block);
// Drives the chip's write enable (platform control line 134) through the OEM request.
void NandSetWriteEnable(DWORD level);
