// Chunked extraction of an entry into the caller's memory.
#include "zip_reader_state.h"

namespace {

// Opens entry `index` for ExtractToMemory; a failure to open shows in the read that follows.
void OpenForMemory(ZipReader* reader, LONG index) {
  if (PositionOnEntry(reader, index)) reader->openData.Open(reader->archive, reader->source);
  reader->openIndex = index;
}

}  // namespace

DWORD ExtractToMemory(ZipReader* reader, LONG index, void* buffer, DWORD length) {
  if (!reader) return ZIPRES_BAD_ARGUMENT;
  if (index != reader->openIndex) CloseOpenEntry(reader);
  if (!IsEntryIndex(reader, index)) return ZIPRES_BAD_ARGUMENT;
  if (index != reader->openIndex) OpenForMemory(reader, index);
  if (!buffer && length) return ZIPRES_BAD_ARGUMENT;
  bool badPassword = reader->openData.BadPassword();
  EntryReadResult read = reader->openData.Read(buffer, length);
  if (read.delivered == 0 || read.failed) {
    CloseOpenEntry(reader);
  } else if (read.endReached && !reader->openData.Close()) {
    // The whole entry is out but its CRC-32 does not match: the data is not what was stored.
    reader->openIndex = -1;
    return ZIPRES_INFLATE_FAILED;
  }
  if (read.endReached) return ZIPRES_OK;
  if (read.delivered > 0) return ZIPRES_MORE_DATA;
  if (badPassword) return ZIPRES_BAD_PASSWORD;
  return ZIPRES_INFLATE_FAILED;
}
