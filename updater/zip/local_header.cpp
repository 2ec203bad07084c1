#include "local_header.h"

#include "zip_bytes.h"

namespace {

constexpr DWORD kLocalSignature = 0x04034B50;
constexpr DWORD kCentralSignature = 0x02014B50;
constexpr ZPOS64_T kCentralRecordBytes = 46;
constexpr uLong kFlagDataDescriptor = 0x0008;

void PlaceExtra(const MemoryArchiveSource& source, ZPOS64_T at, DWORD size, LocalHeader* local) {
  local->extraSize = size;
  local->extraWhole = at <= source.size && size <= source.size - at;
  local->extra = size && local->extraWhole ? source.buffer + at : nullptr;
}

// minizip's own check, at the record's 32-bit offset.
int FindThroughMinizip(unzFile archive, const MemoryArchiveSource& source, const CentralRecord& record,
                       LocalHeader* local) {
  int method = 0;
  if (unzOpenCurrentFile2(archive, &method, nullptr, 1) != UNZ_OK) return 0;
  ZPOS64_T data = unzGetCurrentFileZStreamPos64(archive);
  int extra = unzGetLocalExtrafield(archive, nullptr, 0);
  unzCloseCurrentFile(archive);
  DWORD extraSize = extra > 0 ? static_cast<DWORD>(extra) : 0;
  // minizip has checked that the local name is as long as the record's.
  ZPOS64_T header = kLocalHeaderBytes + record.info.size_filename + extraSize;
  local->header = data >= header ? data - header : 0;
  local->data = data;
  PlaceExtra(source, data - extraSize, extraSize, local);
  return 1;
}

// Whether the entry's central-directory record, where minizip read it (the archive starting at
// the buffer's first byte), stores its local header offset as the ZIP64 mark: only then is the
// ZIP64 field's offset the entry's.
bool OffsetMarked(unzFile archive, const MemoryArchiveSource& source, const CentralRecord& record) {
  ZPOS64_T at = unzGetOffset64(archive);
  if (at > source.size || source.size - at < kCentralRecordBytes) return false;
  const BYTE* r = source.buffer + at;
  return ZipLe32(r) == kCentralSignature && ZipLe32(r + 16) == record.info.crc &&
         ZipLe16(r + 28) == record.info.size_filename && ZipLe32(r + 42) == ZIP64_MARK;
}

bool SizeAgrees(DWORD stored, ZPOS64_T real) { return stored == ZIP64_MARK || stored == real; }

int FindAtZip64Offset(const MemoryArchiveSource& source, const CentralRecord& record, LocalHeader* local) {
  const unz_file_info64& info = record.info;
  ZPOS64_T at = record.localHeader;
  if (at > source.size || source.size - at < kLocalHeaderBytes) return 0;
  const BYTE* h = source.buffer + at;
  if (ZipLe32(h) != kLocalSignature || ZipLe16(h + 8) != info.compression_method) return 0;
  if (!(ZipLe16(h + 6) & kFlagDataDescriptor) &&
      (ZipLe32(h + 14) != info.crc || !SizeAgrees(ZipLe32(h + 18), info.compressed_size) ||
       !SizeAgrees(ZipLe32(h + 22), info.uncompressed_size)))
    return 0;
  DWORD nameLength = ZipLe16(h + 26), extraSize = ZipLe16(h + 28);
  if (nameLength != info.size_filename) return 0;
  local->header = at;
  local->data = at + kLocalHeaderBytes + nameLength + extraSize;
  PlaceExtra(source, at + kLocalHeaderBytes + nameLength, extraSize, local);
  return 1;
}

// Sizes the local header marks as ZIP64 are in its own ZIP64 field, which holds both sizes
// (or the one marked when it holds only one); those given there must be the central
// directory's, unless the sizes follow the data. A local header without that field is taken
// as before.
bool LocalZip64Agrees(const MemoryArchiveSource& source, const CentralRecord& record, const LocalHeader& local) {
  if (local.header > source.size || source.size - local.header < kLocalHeaderBytes || !local.extra) return true;
  const BYTE* h = source.buffer + local.header;
  bool packedMarked = ZipLe32(h + 18) == ZIP64_MARK, unpackedMarked = ZipLe32(h + 22) == ZIP64_MARK;
  if ((ZipLe16(h + 6) & kFlagDataDescriptor) || (!packedMarked && !unpackedMarked)) return true;
  DWORD length = 0;
  const BYTE* field = FindZip64Field(local.extra, local.extraSize, &length);
  if (!field || length < 8) return true;
  const ZPOS64_T first = ZipLe64(field);
  if (length >= 16)
    return (!unpackedMarked || first == record.info.uncompressed_size) &&
           (!packedMarked || ZipLe64(field + 8) == record.info.compressed_size);
  return unpackedMarked ? first == record.info.uncompressed_size : first == record.info.compressed_size;
}

}  // namespace

int FindLocalHeader(unzFile archive, const MemoryArchiveSource& source, const CentralRecord& record,
                    LocalHeader* local) {
  bool found = FindThroughMinizip(archive, source, record, local) ||
               (record.zip64Offset && OffsetMarked(archive, source, record) && FindAtZip64Offset(source, record, local));
  return found && LocalZip64Agrees(source, record, *local);
}
