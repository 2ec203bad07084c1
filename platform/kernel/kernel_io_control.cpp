// KernelIoControl: a table of the requests the platform serves.
#include <cstring>

#include "platform/core.h"
#include "platform/kernel.h"
#include "platform/sys/control_lines.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/process.h"

namespace {

constexpr DWORD kControlLineRequestBytes = 3 * sizeof(DWORD);

BOOL Reboot(LPVOID, DWORD, LPVOID, DWORD) {
  plat::debug_log::write_line("[kernel] IOCTL_HAL_REBOOT");
  plat::process::exit(0, "reboot requested");
  return TRUE;
}

BOOL SetControlLine(LPVOID inBuf, DWORD inBufSize, LPVOID, DWORD) {
  // A longer buffer passes; bytes after the third word are ignored.
  if (!inBuf || inBufSize < kControlLineRequestBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Copied out because the caller's buffer may not be aligned for DWORD access.
  DWORD words[3];
  std::memcpy(words, inBuf, sizeof words);
  const DWORD command = words[0], line = words[1], level = words[2];
  if (command != OEM_CONTROL_LINE_SET) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Fails only when the line number is out of range; the level cannot be refused, since a nonzero
  // one counts as 1.
  if (!plat::control_lines::set(line, static_cast<int>(level))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

struct IoControl {
  DWORD code;
  BOOL (*serve)(LPVOID inBuf, DWORD inBufSize, LPVOID outBuf, DWORD outBufSize);
};

// To serve another request, add a row. Codes must be unique, as the first match wins.
constexpr IoControl kIoControls[] = {
    {IOCTL_HAL_REBOOT, Reboot},
    {IOCTL_OEM_CONTROL_LINE, SetControlLine},
};

}  // namespace

BOOL KernelIoControl(DWORD ioControlCode, LPVOID inBuf, DWORD inBufSize, LPVOID outBuf,
                     DWORD outBufSize, LPDWORD bytesReturned) {
  // Handlers never see this pointer, so a served request also reports zero bytes.
  if (bytesReturned) *bytesReturned = 0;
  // A failing handler sets the last error itself.
  for (const IoControl& c : kIoControls)
    if (c.code == ioControlCode) return c.serve(inBuf, inBufSize, outBuf, outBufSize);
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
