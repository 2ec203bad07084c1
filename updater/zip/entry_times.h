// Entry times: the DOS date and time, and the extended timestamp ("UT") extra block.
#pragma once

#include "zip_reader.h"

// All three times from the DOS date (high 16 bits) and time (low 16 bits), read as local
// time. An invalid date or time leaves all three zero.
void SetDosTimes(DWORD dosDateTime, ZipEntry* entry);

// Replaces the times the first "UT" block of the local extra field carries.
void ApplyExtendedTimestamp(const BYTE* extra, DWORD size, ZipEntry* entry);
