// Whether an entry is encrypted, for the package checks: the reader knows no password, so
// such an entry is unreadable whatever its encryption header happens to decrypt to.
#include "entry_data.h"
#include "zip_reader_state.h"

BOOL IsEntryEncrypted(ZipReader* reader, LONG index) {
  if (!reader || !IsEntryIndex(reader, index)) return FALSE;
  CloseOpenEntry(reader);
  unz_file_info64 info;
  if (!PositionOnEntry(reader, index) ||
      unzGetCurrentFileInfo64(reader->archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return FALSE;
  return (info.flag & ZIP_FLAG_ENCRYPTED) != 0;
}
