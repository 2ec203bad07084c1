#include "entry_record.h"

#include <memory>
#include <new>

#include "entry_attributes.h"
#include "entry_data.h"
#include "entry_name.h"
#include "entry_times.h"
#include "platform/files.h"

namespace {

// Reads the local header's extra field into `extra`; the local header is checked on the way.
DWORD ReadLocalExtraField(unzFile archive, std::unique_ptr<BYTE[]>& extra, DWORD* size) {
  *size = 0;
  int method = 0;
  if (unzOpenCurrentFile2(archive, &method, nullptr, 1) != UNZ_OK) return ZIPRES_BAD_ENTRY;
  DWORD result = ZIPRES_OK;
  int length = unzGetLocalExtrafield(archive, nullptr, 0);
  if (length > 0) {
    extra.reset(new (std::nothrow) BYTE[length]);
    if (!extra || unzGetLocalExtrafield(archive, extra.get(), static_cast<unsigned>(length)) != length)
      result = ZIPRES_READ_FAILED;
    else
      *size = static_cast<DWORD>(length);
  }
  unzCloseCurrentFile(archive);
  return result;
}

}  // namespace

DWORD ReadEntryRecord(unzFile archive, ZipEntry* entry) {
  unz_file_info64 info;
  char rawName[ZIP_RAW_NAME_SIZE];
  if (unzGetCurrentFileInfo64(archive, &info, rawName, sizeof rawName, nullptr, 0, nullptr, 0) !=
      UNZ_OK)
    return ZIPRES_BAD_ENTRY;
  if (!IsSupportedMethod(info.compression_method)) return ZIPRES_BAD_ENTRY;
  std::unique_ptr<BYTE[]> extra;
  DWORD extraSize = 0;
  DWORD result = ReadLocalExtraField(archive, extra, &extraSize);
  if (result != ZIPRES_OK) return result;

  DWORD nameLength = info.size_filename < sizeof rawName ? static_cast<DWORD>(info.size_filename)
                                                         : static_cast<DWORD>(sizeof rawName);
  MakeEntryPath(rawName, nameLength, entry->path);
  entry->fileAttributes = AttributesFromHost(info.version, info.external_fa);
  // A name that ends in '/' is a directory in every ZIP tool, whatever its attributes say
  // (jar and fastjar write such entries without the directory bit).
  if (info.size_filename <= sizeof rawName && nameLength > 0 && rawName[nameLength - 1] == '/')
    entry->fileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  entry->packedSize = static_cast<DWORD>(info.compressed_size);
  entry->unpackedSize = static_cast<DWORD>(info.uncompressed_size);
  SetDosTimes(info.dosDate, entry);
  ApplyExtendedTimestamp(extra.get(), extraSize, entry);
  return ZIPRES_OK;
}
