// Building the ZipEntry of minizip's current entry.
#pragma once

#include <minizip/unzip.h>

#include "memory_archive_stream.h"
#include "zip_reader.h"

// Why an entry has no record.
enum class EntryFault {
  None,
  CentralRecord,  // its central-directory record cannot be read
  Zip64Field,     // a field says ZIP64 and the ZIP64 field does not hold its value
  Method,         // neither stored nor deflated
  TooLarge,       // a size does not fit in 32 bits
  LocalHeader,    // missing or disagreeing with the central directory
  LocalExtra,     // the local extra field runs past the archive's end
};

// What a failed record is told by.
struct EntryFacts {
  EntryFault fault;
  DWORD method;
  ZPOS64_T packedSize;
  ZPOS64_T unpackedSize;
};

// Checks the entry's local header against the central directory and fills `entry`
// (without entryIndex). ZIPRES_BAD_ENTRY or ZIPRES_READ_FAILED on failure, with the
// fault and what it concerns in `facts` (optional).
DWORD ReadEntryRecord(unzFile archive, const MemoryArchiveSource& source, ZipEntry* entry,
                      EntryFacts* facts = nullptr);
