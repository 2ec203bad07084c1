// Kernel and device services: kernel mode, mapping of I/O space, register access and
// KernelIoControl.
//
// Registers are reached only through READ_REGISTER_* / WRITE_REGISTER_*: the address that
// MmMapIoSpace returns is a reserved window that must never be dereferenced (doing so
// faults at once). Each access goes to the device model attached to the register bus
// (platform/sys/register_bus.h) and is refused unless the calling thread is in kernel mode.
#pragma once

#include "platform/types.h"

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
};
using PHYSICAL_ADDRESS = LARGE_INTEGER;

// Kernel mode is per thread. Returns the mode the thread had before the call.
BOOL SetKMode(BOOL mode);

// Maps `numberOfBytes` of physical space onto the device attached there (caching is not
// modelled). Null, with ERROR_INVALID_PARAMETER, when no device serves the whole range.
PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, ULONG numberOfBytes, BOOLEAN cacheEnable);
void MmUnmapIoSpace(PVOID baseAddress, ULONG numberOfBytes);

// Register access inside a mapped window. A refused access (not in kernel mode, or outside
// every window) is logged; a read then returns all ones and a write is dropped.
UCHAR READ_REGISTER_UCHAR(volatile const UCHAR* reg);
ULONG READ_REGISTER_ULONG(volatile const ULONG* reg);
void WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value);
void WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value);
// `count` reads (writes) of the same register, into (from) consecutive words of `buffer`.
void READ_REGISTER_BUFFER_ULONG(volatile ULONG* reg, ULONG* buffer, ULONG count);
void WRITE_REGISTER_BUFFER_ULONG(volatile ULONG* reg, const ULONG* buffer, ULONG count);

// Requests to the platform. Unknown codes fail with ERROR_NOT_SUPPORTED.
BOOL KernelIoControl(DWORD ioControlCode, LPVOID inBuf, DWORD inBufSize, LPVOID outBuf,
                     DWORD outBufSize, LPDWORD bytesReturned);

// Reboots the device: the host ends the program with exit status 0 ("reboot requested").
constexpr DWORD IOCTL_HAL_REBOOT = 0x0101003C;

// Drives a platform control line. The input is an OEM_CONTROL_LINE_REQUEST (at least its
// first three words); the output block is not written.
constexpr DWORD IOCTL_OEM_CONTROL_LINE = 0x01013F9F;
constexpr DWORD OEM_CONTROL_LINE_SET = 6;
struct OEM_CONTROL_LINE_REQUEST {
  DWORD dwCommand;  // OEM_CONTROL_LINE_SET
  DWORD dwLine;     // control line number (134: NAND write enable)
  DWORD dwLevel;    // 1 high, 0 low
  BYTE reserved[56];
};
static_assert(sizeof(OEM_CONTROL_LINE_REQUEST) == 68);
