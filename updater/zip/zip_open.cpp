// Opening and closing a reader, and its base directory.
#include <new>

#include "platform/text.h"
#include "zip_reader_state.h"

namespace {

constexpr LONG kMaxEntries = 0x7FFFFFFF;

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// The central directory holds as many records as the end record claims: a count that does
// not fit makes the archive unreadable rather than a list of entries that all fail.
bool DirectoryHoldsCount(ZipReader* reader) {
  if (reader->count == 0) return true;
  if (unzGoToFirstFile(reader->archive) != UNZ_OK) return false;
  for (LONG i = 1; i < reader->count; ++i)
    if (unzGoToNextFile(reader->archive) != UNZ_OK) return false;
  reader->currentIndex = reader->count - 1;
  return true;
}

}  // namespace

ZipReader* OpenFromMemory(const void* buffer, LONG size) {
  if (!buffer || size <= 0) return nullptr;
  ZipReader* reader = new (std::nothrow) ZipReader;
  if (!reader) return nullptr;
  reader->source = {static_cast<const BYTE*>(buffer), static_cast<DWORD>(size)};
  zlib_filefunc64_def functions;
  FillMemoryArchiveFunctions(&functions, &reader->source);
  reader->archive = unzOpen2_64(&reader->source, &functions);
  unz_global_info64 info;
  if (!reader->archive || unzGetGlobalInfo64(reader->archive, &info) != UNZ_OK) {
    if (reader->archive) unzClose(reader->archive);
    delete reader;
    return nullptr;
  }
  reader->count = info.number_entry > static_cast<ZPOS64_T>(kMaxEntries)
                      ? kMaxEntries
                      : static_cast<LONG>(info.number_entry);
  if (!DirectoryHoldsCount(reader)) {
    unzClose(reader->archive);
    delete reader;
    return nullptr;
  }
  return reader;
}

DWORD SetBaseDirectory(ZipReader* reader, const WCHAR* directory) {
  if (!reader || !directory) return ZIPRES_BAD_ARGUMENT;
  size_t length = wcslen(directory);
  bool needsSeparator = length == 0 || !IsSeparator(directory[length - 1]);
  // A base that does not fit is refused rather than cut to another folder.
  if (length + (needsSeparator ? 1 : 0) > MAX_PATH - 1) return ZIPRES_BAD_ARGUMENT;
  wcscpy(reader->baseDirectory, directory);
  if (needsSeparator) wcscat(reader->baseDirectory, u"\\");
  return ZIPRES_OK;
}

DWORD Close(ZipReader* reader) {
  if (!reader) return ZIPRES_BAD_ARGUMENT;
  CloseOpenEntry(reader);
  unzClose(reader->archive);
  delete[] reader->transferBuffer;
  delete reader;
  return ZIPRES_OK;
}
