// The driver's global state and the register-level helpers every operation uses.
#pragma once

#include "nand_driver.h"
#include "nand_registers.h"

struct NandState {
  volatile BYTE* base;        // register window, null before FMD_InitOffset0
  DWORD blockOffset;          // added to every block number sent to the chip
  DWORD sectorOffset;         // added to every sector number sent to the chip
  DWORD addressCycles;
};
extern NandState g_Nand;

// Enters kernel mode for its lifetime and restores the previous mode on every path.
class NandKernelMode {
 public:
  NandKernelMode() : previous_(SetKMode(TRUE)) {}
  ~NandKernelMode() { SetKMode(previous_); }
  NandKernelMode(const NandKernelMode&) = delete;
  NandKernelMode& operator=(const NandKernelMode&) = delete;

 private:
  BOOL previous_;
};

void NandCommand(BYTE command);
void NandAddress(BYTE value);
// The row bytes of a page address, low byte first.
void NandRowAddress(DWORD row);
// Data through the port: 32-bit accesses when the buffer is 4-byte aligned, else bytes.
void NandReadData(LPBYTE buffer, DWORD bytes);
void NandWriteData(const BYTE* buffer, DWORD bytes);
// Read Status once, then poll until ready. 0 when the chip stays busy past the timeout.
BOOL NandWaitReady();
// After an erase or a program: Read Status before every poll; `status` gets the last byte.
BOOL NandWaitReadyAfterOperation(BYTE* status);

// True when the driver is initialised and the sectors lie on the chip.
BOOL NandSectorsValid(SECTOR_ADDR startSector, DWORD count);
BOOL NandBlockValid(BLOCK_ID block);
