/*
 * Reads the current entry's central-directory record through minizip and replaces sizes marked
 * 0xFFFFFFFF with their 64-bit values. ReadCentralRecord fetches the extra field in a second call,
 * FindZip64Field locates the ZIP64 part in it, and TakeZip64Values reads the values in their fixed
 * order. A mark still left in a size afterwards is what tells a fault from an entry that needs no
 * ZIP64 values.
 */
#include "central_record.h"

#include <initializer_list>
#include <memory>
#include <new>

#include "zip_bytes.h"

namespace {

constexpr DWORD kZip64FieldId = 0x0001;
constexpr DWORD kFieldHeaderBytes = 4;

bool Marked(ZPOS64_T value) { return value == ZIP64_MARK; }

}  // namespace

const BYTE* FindZip64Field(const BYTE* extra, DWORD size, DWORD* length) {
  DWORD at = 0;
  while (size - at >= kFieldHeaderBytes) {
    DWORD id = ZipLe16(extra + at), dataSize = ZipLe16(extra + at + 2);
    // Keeps at from passing size, so the unsigned size - at in the loop test cannot wrap. With
    // size 20, a first field may claim at most 16 data bytes.
    if (dataSize > size - at - kFieldHeaderBytes) return nullptr;
    if (id == kZip64FieldId) {
      *length = dataSize;
      return extra + at + kFieldHeaderBytes;
    }
    at += kFieldHeaderBytes + dataSize;
  }
  return nullptr;
}

int TakeZip64Values(const BYTE* extra, DWORD size, unz_file_info64* info, bool* hasOffset,
                    ZPOS64_T* offset) {
  *hasOffset = false;
  DWORD length = 0;
  const BYTE* field = FindZip64Field(extra, size, &length);
  if (!field) return 0;
  DWORD at = 0;
  for (ZPOS64_T* value : {&info->uncompressed_size, &info->compressed_size}) {
    // An unmarked size takes no space in the field: if only the compressed size is marked, its
    // value is at offset 0.
    if (!Marked(*value)) continue;
    if (length - at < 8) return 0;
    *value = ZipLe64(field + at);
    at += 8;
  }
  if (length - at >= 8) {
    *offset = ZipLe64(field + at);
    *hasOffset = true;
  }
  return 1;
}

CentralFault ReadCentralRecord(unzFile archive, CentralRecord* record, char* name, uLong nameSize) {
  record->zip64Offset = false;
  record->localHeader = 0;
  unz_file_info64& info = record->info;
  if (unzGetCurrentFileInfo64(archive, &info, name, nameSize, nullptr, 0, nullptr, 0) != UNZ_OK)
    return CentralFault::Unreadable;
  if (!Marked(info.uncompressed_size) && !Marked(info.compressed_size) && info.size_file_extra == 0)
    return CentralFault::None;
  // Only an extra field can hold a ZIP64 offset; it is read whenever there is one, since the
  // offset's mark is not in minizip's information.
  DWORD size = static_cast<DWORD>(info.size_file_extra);
  std::unique_ptr<BYTE[]> extra(new (std::nothrow) BYTE[size]);
  if (!extra) return CentralFault::Unreadable;
  unz_file_info64 again;
  if (unzGetCurrentFileInfo64(archive, &again, nullptr, 0, extra.get(), size, nullptr, 0) != UNZ_OK)
    return CentralFault::Unreadable;
  bool hasOffset = false;
  ZPOS64_T offset = 0;
  // Zero is a fault only while a size is still marked; otherwise the extra field simply holds no
  // ZIP64 part and the record stands as read.
  if (!TakeZip64Values(extra.get(), size, &info, &hasOffset, &offset))
    return Marked(info.uncompressed_size) || Marked(info.compressed_size) ? CentralFault::Zip64Field
                                                                          : CentralFault::None;
  record->zip64Offset = hasOffset;
  record->localHeader = offset;
  return CentralFault::None;
}
