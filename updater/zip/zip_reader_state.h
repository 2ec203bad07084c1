// What one open reader holds (internal to the reader's files).
#pragma once

#include <minizip/unzip.h>

#include "entry_data.h"
#include "memory_archive_stream.h"
#include "zip_reader.h"

struct ZipReader {
  MemoryArchiveSource source;
  unzFile archive = nullptr;
  LONG count = 0;
  LONG currentIndex = -1;  // minizip's current entry; -1 when not known
  LONG openIndex = -1;     // the entry ExtractToMemory has open, or -1
  EntryData openData;      // closed once the entry's last byte was delivered
  LONG cachedIndex = -1;
  ZipEntry cachedEntry = {};
  WCHAR baseDirectory[MAX_PATH] = u"\\";
  BYTE* transferBuffer = nullptr;  // ExtractToFile's, allocated on first use
};

// Makes entry `index` minizip's current one: from the first entry when going back, then
// one step at a time. 0 when the central directory ends early.
int PositionOnEntry(ZipReader* reader, LONG index);
// Ends the read ExtractToMemory left open, if any.
void CloseOpenEntry(ZipReader* reader);
inline bool IsEntryIndex(const ZipReader* reader, LONG index) {
  return index >= 0 && index < reader->count;
}
