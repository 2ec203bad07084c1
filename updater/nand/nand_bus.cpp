// Register cycles, data transfers and ready waits.
#include <cstring>

#include "nand_state.h"

namespace {

volatile UCHAR* Register(DWORD offset) { return g_Nand.base + offset; }
volatile ULONG* DataPort32() { return reinterpret_cast<volatile ULONG*>(g_Nand.base + NAND_DATA_PORT); }

// The 32-bit port moves whole words, so both address and length must be multiples of 4; a 6-byte
// transfer goes byte by byte.
BOOL Aligned(const BYTE* buffer, DWORD bytes) {
  return reinterpret_cast<UINT_PTR>(buffer) % sizeof(ULONG) == 0 && bytes % sizeof(ULONG) == 0;
}

// Polls the status until ready; `repeatCommand` sends Read Status before every poll.
BOOL WaitReady(BOOL repeatCommand, BYTE* last) {
  BYTE status = 0;
  DWORD start = 0;
  bool timing = false;  // the clock is read from the first busy poll on
  // Without `repeatCommand` one Read Status serves all the polls.
  if (!repeatCommand) NandCommand(NAND_CMD_READ_STATUS);
  for (;;) {
    if (repeatCommand) NandCommand(NAND_CMD_READ_STATUS);
    status = READ_REGISTER_UCHAR(Register(NAND_DATA_PORT));
    if (status & NAND_STATUS_READY) break;
    if (!timing) {
      // A chip that is ready at once costs no clock read. The unsigned difference survives a tick
      // wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
      start = GetTickCount();
      timing = true;
    } else if (GetTickCount() - start > NAND_READY_TIMEOUT_MS) {
      NKDbgPrintfW(u"FMD: ERROR - NAND not ready (status 0x%x)\r\n", status);
      // The caller gets the last status on a timeout too, so the return value must be checked as
      // well.
      if (last) *last = status;
      return FALSE;
    }
  }
  if (last) *last = status;
  return TRUE;
}

}  // namespace

void NandCommand(BYTE command) { WRITE_REGISTER_UCHAR(Register(NAND_COMMAND_REG), command); }

void NandAddress(BYTE value) { WRITE_REGISTER_UCHAR(Register(NAND_ADDRESS_REG), value); }

// Sends the low byte first: row 0x12345 goes out as 0x45, 0x23, 0x01. With fewer than five address
// cycles the third byte is left out, which limits rows to 0xFFFF.
void NandRowAddress(DWORD row) {
  NandAddress(static_cast<BYTE>(row & 0xFF));
  NandAddress(static_cast<BYTE>((row >> 8) & 0xFF));
  if (g_Nand.addressCycles == 5) NandAddress(static_cast<BYTE>((row >> 16) & 0xFF));
}

void NandReadData(LPBYTE buffer, DWORD bytes) {
  if (Aligned(buffer, bytes)) {
    READ_REGISTER_BUFFER_ULONG(DataPort32(), reinterpret_cast<ULONG*>(buffer), bytes / sizeof(ULONG));
    return;
  }
  for (DWORD i = 0; i < bytes; i++) buffer[i] = READ_REGISTER_UCHAR(Register(NAND_DATA_PORT));
}

void NandWriteData(const BYTE* buffer, DWORD bytes) {
  if (Aligned(buffer, bytes)) {
    WRITE_REGISTER_BUFFER_ULONG(DataPort32(), reinterpret_cast<const ULONG*>(buffer), bytes / sizeof(ULONG));
    return;
  }
  for (DWORD i = 0; i < bytes; i++) WRITE_REGISTER_UCHAR(Register(NAND_DATA_PORT), buffer[i]);
}

// Leaves the chip in status output, so NandOpenPage sends the read command again before taking
// data.
BOOL NandWaitReady() { return WaitReady(FALSE, nullptr); }

BOOL NandWaitReadyAfterOperation(BYTE* status) { return WaitReady(TRUE, status); }
