// Extraction of an entry into a file, with its directories, attributes and times.
#include <new>

#include "directory_chain.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/text.h"
#include "zip_reader_state.h"

namespace {

bool IsAbsolute(const WCHAR* target) {
  return IsPathSeparator(target[0]) || (target[0] && target[1] == u':');
}

// The directory part of `target`, separator kept (empty when it has none).
void DirectoryPart(const WCHAR* target, WCHAR part[MAX_PATH]) {
  size_t end = 0;
  for (size_t i = 0; target[i]; ++i)
    if (IsPathSeparator(target[i])) end = i + 1;
  for (size_t i = 0; i < end; ++i) part[i] = target[i];
  part[end] = 0;
}

// Base (relative targets only) followed by the target; 0 when that does not fit.
int FullPath(const WCHAR* base, const WCHAR* target, WCHAR full[MAX_PATH]) {
  size_t baseLength = base ? wcslen(base) : 0;
  if (baseLength + wcslen(target) > MAX_PATH - 1) return 0;
  full[0] = 0;
  if (base) wcscpy(full, base);
  wcscat(full, target);
  return 1;
}

bool HasTime(const FILETIME& t) { return t.dwLowDateTime || t.dwHighDateTime; }
const FILETIME* TimeOrNull(const FILETIME& t) { return HasTime(t) ? &t : nullptr; }

// Copies the open entry data into `file` in transfer-buffer chunks.
DWORD CopyEntryData(ZipReader* reader, HANDLE file, const ZipEntry& entry) {
  for (;;) {
    if (reader->openData.BadPassword()) return ZIPRES_BAD_PASSWORD;
    EntryReadResult read = reader->openData.Read(reader->transferBuffer, ZIP_TRANSFER_CHUNK);
    if (read.failed) return ZIPRES_INFLATE_FAILED;
    DWORD written = 0;
    if (read.delivered > 0 &&
        (!WriteFile(file, reader->transferBuffer, read.delivered, &written, nullptr) ||
         written != read.delivered))
      return ZIPRES_WRITE_FAILED;
    if (read.endReached) {
      SetFileTime(file, TimeOrNull(entry.creationTime), TimeOrNull(entry.lastAccessTime),
                  TimeOrNull(entry.lastWriteTime));
      return ZIPRES_OK;
    }
    if (read.delivered == 0) return ZIPRES_INFLATE_FAILED;
  }
}

DWORD ExtractFile(ZipReader* reader, LONG index, const ZipEntry& entry, const WCHAR* target) {
  const WCHAR* base = IsAbsolute(target) ? nullptr : reader->baseDirectory;
  WCHAR full[MAX_PATH];
  WCHAR directory[MAX_PATH];
  if (!FullPath(base, target, full)) return ZIPRES_OPEN_FAILED;
  DirectoryPart(target, directory);
  CreateDirectoryChain(base, directory);

  HANDLE file = CreateFileW(full, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, entry.fileAttributes,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return ZIPRES_OPEN_FAILED;
  if (!reader->transferBuffer) reader->transferBuffer = new (std::nothrow) BYTE[ZIP_TRANSFER_CHUNK];
  DWORD result = ZIPRES_INFLATE_FAILED;
  if (reader->transferBuffer && PositionOnEntry(reader, index)) {
    reader->openData.Open(reader->archive, reader->source);
    result = CopyEntryData(reader, file, entry);
  }
  CloseHandle(file);
  // Closing compares the CRC-32: a mismatch means the file does not hold what was stored.
  if (!reader->openData.Close() && result == ZIPRES_OK) result = ZIPRES_INFLATE_FAILED;
  if (result != ZIPRES_OK) {
    // No half-written file stays behind (a read-only one is made deletable first).
    SetFileAttributesW(full, FILE_ATTRIBUTE_ARCHIVE);
    DeleteFileW(full);
  }
  return result;
}

}  // namespace

DWORD ExtractToFile(ZipReader* reader, LONG index, const WCHAR* target) {
  if (!reader) return ZIPRES_BAD_ARGUMENT;
  CloseOpenEntry(reader);
  if (!IsEntryIndex(reader, index) || !target) return ZIPRES_BAD_ARGUMENT;
  ZipEntry entry;
  if (GetEntry(reader, index, &entry) != ZIPRES_OK) return ZIPRES_INFLATE_FAILED;
  if (entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    CreateDirectoryChain(IsAbsolute(target) ? nullptr : reader->baseDirectory, target);
    return ZIPRES_OK;
  }
  return ExtractFile(reader, index, entry, target);
}
