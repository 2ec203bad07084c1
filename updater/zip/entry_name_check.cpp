// An entry's name as the central directory stores it, and whether its local header names it
// the same: for the package checks, which judge names before any entry is used.
#include <cstring>
#include <vector>

#include "entry_name.h"
#include "zip_reader_state.h"

namespace {

constexpr ZPOS64_T kLocalHeaderBytes = 30;

// The stored name bytes of minizip's current entry; false when the directory cannot be read.
bool StoredName(unzFile archive, std::vector<char>* name, unz_file_info64* info) {
  if (unzGetCurrentFileInfo64(archive, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  name->assign(static_cast<size_t>(info->size_filename) + 1, 0);
  return unzGetCurrentFileInfo64(archive, info, name->data(), static_cast<uLong>(name->size()), nullptr, 0, nullptr,
                                 0) == UNZ_OK;
}

}  // namespace

DWORD GetEntryName(ZipReader* reader, LONG index, WCHAR path[MAX_PATH], DWORD* storedBytes, BOOL* holdsNul) {
  path[0] = 0;
  *storedBytes = 0;
  *holdsNul = FALSE;
  if (!reader || !IsEntryIndex(reader, index)) return ZIPRES_BAD_ARGUMENT;
  CloseOpenEntry(reader);
  std::vector<char> name;
  unz_file_info64 info;
  if (!PositionOnEntry(reader, index) || !StoredName(reader->archive, &name, &info)) return ZIPRES_BAD_ENTRY;
  DWORD length = static_cast<DWORD>(info.size_filename);
  *storedBytes = length;
  *holdsNul = std::memchr(name.data(), 0, length) != nullptr;
  MakeEntryPath(name.data(), length, path);
  return ZIPRES_OK;
}

BOOL LocalNameAgrees(ZipReader* reader, LONG index) {
  if (!reader || !IsEntryIndex(reader, index)) return FALSE;
  CloseOpenEntry(reader);
  std::vector<char> name;
  unz_file_info64 info;
  if (!PositionOnEntry(reader, index) || !StoredName(reader->archive, &name, &info)) return FALSE;
  int method = 0;
  if (unzOpenCurrentFile2(reader->archive, &method, nullptr, 1) != UNZ_OK) return FALSE;
  ZPOS64_T data = unzGetCurrentFileZStreamPos64(reader->archive);
  int extra = unzGetLocalExtrafield(reader->archive, nullptr, 0);
  unzCloseCurrentFile(reader->archive);
  // minizip has checked that the local name is as long as the central directory's.
  ZPOS64_T tail = static_cast<ZPOS64_T>(extra > 0 ? extra : 0) + info.size_filename;
  if (data < kLocalHeaderBytes + tail) return FALSE;
  ZPOS64_T at = data - tail;
  if (at + info.size_filename > reader->source.size) return FALSE;
  return std::memcmp(reader->source.buffer + at, name.data(), static_cast<size_t>(info.size_filename)) == 0;
}
