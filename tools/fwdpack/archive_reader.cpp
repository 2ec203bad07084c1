/*
 * Reads a ZIP archive's directory through minizip, with a SectionStream confining it to one
 * section of the package file. Open() must succeed before List(), which walks the central
 * directory and has CurrentEntry() turn each record into an EntryInfo. No entry data is unpacked.
 */
#include "archive_reader.h"

#include <cstring>
#include <vector>

#include "central_record.h"

namespace fwdpack {

namespace {

constexpr std::size_t kNameBuffer = 1024;
// Bit 0 of a ZIP entry's general purpose flags.
constexpr uLong kFlagEncrypted = 1;

}  // namespace

ArchiveReader::~ArchiveReader() {
  if (zip_) unzClose(zip_);
}

bool ArchiveReader::Open(std::FILE* file, std::uint64_t base, std::uint64_t size, std::string* error) {
  stream_ = SectionStream::ForReading(file, base, size);
  io_ = stream_.Functions();
  zip_ = unzOpen2_64("section", &io_);
  // The stream remembers a failed read, which tells an I/O error from data that is no ZIP archive.
  if (!zip_) {
    *error = stream_.failed ? "cannot be read from the package" : "not a readable ZIP archive";
    return false;
  }
  return true;
}

bool ArchiveReader::CurrentEntry(EntryInfo* entry, std::string* error) {
  CentralRecord record{};
  char name[kNameBuffer];
  CentralFault fault = ReadCentralRecord(zip_, &record, name, sizeof name);
  if (fault != CentralFault::None) {
    *error = fault == CentralFault::Zip64Field ? "a size is marked as ZIP64 and its ZIP64 field does not hold it"
                                               : "damaged central directory";
    return false;
  }
  const unz_file_info64& info = record.info;
  // The name is terminated only when it fits the buffer.
  entry->name.assign(name, strnlen(name, info.size_filename < sizeof name ? info.size_filename : sizeof name));
  entry->size = info.uncompressed_size;
  entry->packed = info.compressed_size;
  entry->crc32 = static_cast<std::uint32_t>(info.crc);
  entry->method = static_cast<int>(info.compression_method);
  entry->encrypted = (info.flag & kFlagEncrypted) != 0;
  entry->directory = !entry->name.empty() && entry->name.back() == '/';
  return true;
}

// The end-of-list code is the normal way out; another code than UNZ_OK means damage. On failure
// `entries` keeps what was read before it.
bool ArchiveReader::List(std::vector<EntryInfo>* entries, std::string* error) {
  entries->clear();
  for (int rc = unzGoToFirstFile(zip_); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zip_)) {
    if (rc != UNZ_OK) {
      *error = "damaged central directory";
      return false;
    }
    EntryInfo entry;
    if (!CurrentEntry(&entry, error)) return false;
    entries->push_back(std::move(entry));
  }
  return true;
}

}  // namespace fwdpack
