// Listing entries and finding one by name.
#include <cstring>

#include "entry_record.h"
#include "platform/text.h"
#include "zip_reader_state.h"

namespace {

// minizip's name comparisons: byte-exact, or letters a-z folded.
constexpr int kCaseExact = 1;
constexpr int kCaseFolded = 2;
// Stored names are compared on at most this many bytes, so longer names never match.
constexpr size_t kMaxFindNameBytes = 255;

void SetNotFound(LONG* index, ZipEntry* entry) {
  if (index) *index = -1;
  if (entry) {
    *entry = ZipEntry{};
    entry->entryIndex = -1;
  }
}

bool CurrentNameIs(unzFile archive, const char* name, int caseSensitivity) {
  char stored[kMaxFindNameBytes + 2];
  unz_file_info64 info;
  // minizip copies at most 256 bytes but reports the full stored length, which is how an overlong,
  // cut name is noticed below.
  if (unzGetCurrentFileInfo64(archive, &info, stored, kMaxFindNameBytes + 1, nullptr, 0, nullptr,
                              0) != UNZ_OK)
    return false;
  if (info.size_filename > kMaxFindNameBytes) return false;
  stored[info.size_filename] = 0;
  // A zero byte inside the stored name makes strlen shorter than the stored length; without this
  // test "a.txt", zero, "x" would match "a.txt".
  return strlen(stored) == info.size_filename &&
         unzStringFileNameCompare(stored, name, caseSensitivity) == 0;
}

// Index of the entry named `name`, or -1; minizip's position is restored when none is.
LONG LocateEntry(ZipReader* reader, const char* name, int caseSensitivity) {
  unz64_file_pos saved;
  LONG savedIndex = reader->currentIndex;
  bool haveSaved = savedIndex >= 0 && unzGetFilePos64(reader->archive, &saved) == UNZ_OK;
  for (LONG i = 0; i < reader->count && PositionOnEntry(reader, i); ++i)
    if (CurrentNameIs(reader->archive, name, caseSensitivity)) return i;
  // Cleared first, so that if the old position cannot be restored, the next PositionOnEntry
  // restarts from the first entry.
  reader->currentIndex = -1;
  if (haveSaved && unzGoToFilePos64(reader->archive, &saved) == UNZ_OK)
    reader->currentIndex = savedIndex;
  return -1;
}

}  // namespace

DWORD GetEntry(ZipReader* reader, LONG index, ZipEntry* entry) {
  if (entry) {
    entry->entryIndex = 0;
    entry->path[0] = 0;
    entry->unpackedSize = 0;
  }
  if (!reader || !entry || index < -1 || index >= reader->count) return ZIPRES_BAD_ARGUMENT;
  CloseOpenEntry(reader);
  if (index == -1) {
    *entry = ZipEntry{};
    entry->entryIndex = reader->count;
    return ZIPRES_OK;
  }
  // An empty cache has cachedIndex -1, which cannot match here because -1 was answered above. A
  // hit leaves minizip's position alone.
  if (index == reader->cachedIndex) {
    *entry = reader->cachedEntry;
    return ZIPRES_OK;
  }
  if (!PositionOnEntry(reader, index)) return ZIPRES_BAD_ENTRY;
  // Filled locally so that a failed read changes neither the cache nor the caller's already reset
  // entry.
  ZipEntry record = {};
  DWORD result = ReadEntryRecord(reader->archive, reader->source, &record);
  if (result != ZIPRES_OK) return result;
  record.entryIndex = index;
  reader->cachedEntry = record;
  reader->cachedIndex = index;
  *entry = record;
  return ZIPRES_OK;
}

DWORD FindEntry(ZipReader* reader, const WCHAR* name, BOOL ignoreCase, LONG* index,
                ZipEntry* entry) {
  if (!reader || !name) {
    SetNotFound(index, entry);
    return ZIPRES_BAD_ARGUMENT;
  }
  char utf8[MAX_PATH + 1] = {};
  LONG found = -1;
  // The conversion returns 0 when the UTF-8 text and its terminator exceed MAX_PATH bytes: 100
  // characters of three bytes each need 301, so such a name is reported as not found without a
  // search.
  if (WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, MAX_PATH, nullptr, nullptr) > 0 &&
      strlen(utf8) <= kMaxFindNameBytes)
    found = LocateEntry(reader, utf8, ignoreCase ? kCaseFolded : kCaseExact);
  if (found < 0) {
    SetNotFound(index, entry);
    return ZIPRES_NOT_FOUND;
  }
  // Reached only on a match; a failed search leaves a chunked read open.
  CloseOpenEntry(reader);
  if (index) *index = found;
  ZipEntry record;
  // GetEntry refuses a null entry, so a local stands in when the caller wants only the index.
  // `index` is already set even if this then fails with ZIPRES_BAD_ENTRY.
  return GetEntry(reader, found, entry ? entry : &record);
}
