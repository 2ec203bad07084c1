// Building the ZipEntry of minizip's current entry.
#pragma once

#include <minizip/unzip.h>

#include "zip_reader.h"

// Checks the entry's local header against the central directory and fills `entry`
// (without entryIndex). ZIPRES_BAD_ENTRY or ZIPRES_READ_FAILED on failure.
DWORD ReadEntryRecord(unzFile archive, ZipEntry* entry);
