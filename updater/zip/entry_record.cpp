/*
 * Builds a ZipEntry from minizip's current entry: it reads the central record, checks it, finds
 * the local header and only then fills the output. Each refusal passes through one helper that
 * notes the fault and picks the return code, so a refused entry leaves `entry` unwritten here.
 */
#include "entry_record.h"

#include "central_record.h"
#include "entry_attributes.h"
#include "entry_data.h"
#include "entry_name.h"
#include "entry_times.h"
#include "local_header.h"
#include "platform/files.h"

namespace {

constexpr ZPOS64_T kLargestSize = 0xFFFFFFFF;

DWORD Refuse(EntryFault why, EntryFacts* facts) {
  if (facts) facts->fault = why;
  return why == EntryFault::LocalExtra ? ZIPRES_READ_FAILED : ZIPRES_BAD_ENTRY;
}

}  // namespace

DWORD ReadEntryRecord(unzFile archive, const MemoryArchiveSource& source, ZipEntry* entry, EntryFacts* facts) {
  if (facts) *facts = EntryFacts{EntryFault::None, 0, 0, 0};
  CentralRecord record;
  char rawName[ZIP_RAW_NAME_SIZE];
  CentralFault central = ReadCentralRecord(archive, &record, rawName, sizeof rawName);
  if (central == CentralFault::Unreadable) return Refuse(EntryFault::CentralRecord, facts);
  const unz_file_info64& info = record.info;
  // Filled before the checks below so that a refusal can still report the method and sizes; Refuse
  // changes only the fault.
  if (facts) *facts = EntryFacts{EntryFault::None, static_cast<DWORD>(info.compression_method),
                                 info.compressed_size, info.uncompressed_size};
  if (central == CentralFault::Zip64Field) return Refuse(EntryFault::Zip64Field, facts);
  if (!IsSupportedMethod(info.compression_method)) return Refuse(EntryFault::Method, facts);
  // Both sizes are narrowed to DWORD further down, which would silently drop the high bits of
  // anything larger.
  if (info.uncompressed_size > kLargestSize || info.compressed_size > kLargestSize)
    return Refuse(EntryFault::TooLarge, facts);
  LocalHeader local;
  if (!FindLocalHeader(archive, source, record, &local)) return Refuse(EntryFault::LocalHeader, facts);
  // An extra field that is not whole has a null pointer, so without this check its times would be
  // ignored as if it were empty.
  if (!local.extraWhole) return Refuse(EntryFault::LocalExtra, facts);

  // With a MAX_PATH of 260, a 300-byte name gives 260 here and MakeEntryPath cuts it to at most
  // 259.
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
  // Must follow SetDosTimes, which overwrites all three times.
  ApplyExtendedTimestamp(local.extra, local.extraSize, entry);
  return ZIPRES_OK;
}
