// minizip's central-directory information on its current entry, with the ZIP64 values in.
#pragma once

#include <minizip/unzip.h>

#include "platform/types.h"

// The 32-bit fields that say "the value is in the ZIP64 extended information field".
constexpr ZPOS64_T ZIP64_MARK = 0xFFFFFFFF;
constexpr uLong ZIP64_DISK_MARK = 0xFFFF;

struct CentralRecord {
  unz_file_info64 info;  // sizes as the entry really has them
  bool zip64Offset;      // the ZIP64 field holds a local header offset:
  ZPOS64_T localHeader;  // this one
};

enum class CentralFault {
  None,
  Unreadable,  // minizip cannot read the record
  Zip64Field,  // a field says ZIP64 and the ZIP64 field does not hold its value
};

// Reads the record (`name` and `nameSize` as for unzGetCurrentFileInfo64). The
// distribution's minizip leaves every field stored as 0xFFFFFFFF at that value (it compares
// them with a 64-bit -1), so the 64-bit values are taken here from the record's ZIP64
// extended information field (ID 0x0001): the uncompressed size, the compressed size, the
// local header offset and the disk number, each present only when its field is marked, in
// that order. The offset's mark is not in minizip's information: 8 bytes left after the
// marked sizes are the offset, to be used only where the record marks it. A minizip that
// does put the values in leaves no size marked.
CentralFault ReadCentralRecord(unzFile archive, CentralRecord* record, char* name, uLong nameSize);

// The data of the ZIP64 field in an extra field of `size` bytes, or null.
const BYTE* FindZip64Field(const BYTE* extra, DWORD size, DWORD* length);

// The ZIP64 field's values for the marked fields of `info`, from an extra field of `size`
// bytes (central directory form). 0 when the field is missing or too short for them.
int TakeZip64Values(const BYTE* extra, DWORD size, unz_file_info64* info, bool* hasOffset,
                    ZPOS64_T* offset);
