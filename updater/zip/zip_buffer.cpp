// One-shot operations over a whole archive buffer.
#include "zip_reader.h"

BOOL FindZipEntryInBuffer(const void* buffer, LONG size, const WCHAR* name, ZipEntry* entry,
                          LONG* index) {
  ZipReader* reader = OpenFromMemory(buffer, size);
  if (!reader) return 0;
  ZipEntry found;
  LONG foundIndex = -1;
  // The match ignores ASCII case. Results go to locals first, so the caller's `entry` and `index`
  // stay untouched on failure.
  BOOL ok = FindEntry(reader, name, 1, &foundIndex, &found) == ZIPRES_OK;
  if (ok) {
    if (entry) *entry = found;
    if (index) *index = foundIndex;
  }
  Close(reader);
  return ok;
}

BOOL ExtractZipEntryFromBuffer(const void* buffer, LONG size, void* destination,
                               const ZipEntry* entry, LONG index) {
  if (!entry) return 0;
  ZipReader* reader = OpenFromMemory(buffer, size);
  if (!reader) return 0;
  // ZIPRES_MORE_DATA counts as failure too: if the entry holds more than entry->unpackedSize
  // bytes, the destination is filled but 0 is returned.
  BOOL ok = ExtractToMemory(reader, index, destination, entry->unpackedSize) == ZIPRES_OK;
  Close(reader);
  return ok;
}
