// Where an entry's local header, local extra field and data lie in the archive.
#pragma once

#include <minizip/unzip.h>

#include "central_record.h"
#include "memory_archive_stream.h"

// The fixed part of a local header, before its name and extra field.
constexpr ZPOS64_T kLocalHeaderBytes = 30;

struct LocalHeader {
  ZPOS64_T header;    // offset of the local header
  ZPOS64_T data;      // offset of the entry's data
  const BYTE* extra;  // the local extra field, in the archive (null when it is empty)
  DWORD extraSize;
  bool extraWhole;    // the extra field lies inside the archive
};

// Checks the local header of minizip's current entry against its central-directory record
// and finds its data: signature, method, and unless the sizes follow the data (flag bit 3)
// CRC-32 and each size not marked as ZIP64, and the name length. minizip checks the header
// where the record's 32-bit offset puts it; an entry whose record marks its offset as ZIP64
// is checked here by the same rules, at the ZIP64 field's offset from the archive's first
// byte (so the ZIP64 offsets of an archive with bytes before it are not followed).
// 0 when the header is missing or disagrees.
int FindLocalHeader(unzFile archive, const MemoryArchiveSource& source, const CentralRecord& record,
                    LocalHeader* local);
