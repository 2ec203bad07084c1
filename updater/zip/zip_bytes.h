// Little-endian fields of ZIP records.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline DWORD ZipLe16(const BYTE* p) { return p[0] | (DWORD{p[1]} << 8); }
// Bytes 78 56 34 12 give 0x5678 | (0x1234 << 16) = 0x12345678; unsigned halves keep the top bit
// from sign-extending.
inline DWORD ZipLe32(const BYTE* p) { return ZipLe16(p) | (ZipLe16(p + 2) << 16); }
inline uint64_t ZipLe64(const BYTE* p) { return ZipLe32(p) | (uint64_t{ZipLe32(p + 4)} << 32); }
