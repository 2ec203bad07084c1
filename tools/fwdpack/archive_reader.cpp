#include "archive_reader.h"

#include <vector>

namespace fwdpack {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kNameBuffer = 1024;
constexpr uLong kFlagEncrypted = 1;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

ArchiveReader::~ArchiveReader() {
  if (zip_) unzClose(zip_);
}

bool ArchiveReader::Open(std::FILE* file, std::uint64_t base, std::uint64_t size, std::string* error) {
  stream_ = SectionStream::ForReading(file, base, size);
  io_ = stream_.Functions();
  zip_ = unzOpen2_64("section", &io_);
  if (!zip_) {
    *error = stream_.failed ? "cannot be read from the package" : "not a readable ZIP archive";
    return false;
  }
  return true;
}

bool ArchiveReader::CurrentEntry(EntryInfo* entry, std::string* error) {
  unz_file_info64 info{};
  char name[kNameBuffer];
  if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
    *error = "damaged central directory";
    return false;
  }
  entry->name = name;
  entry->size = info.uncompressed_size;
  entry->packed = info.compressed_size;
  entry->crc32 = static_cast<std::uint32_t>(info.crc);
  entry->method = static_cast<int>(info.compression_method);
  entry->encrypted = (info.flag & kFlagEncrypted) != 0;
  entry->directory = !entry->name.empty() && entry->name.back() == '/';
  return true;
}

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

bool ArchiveReader::TestCurrent(const std::string& name, std::uint64_t size, std::string* error) {
  if (unzOpenCurrentFile(zip_) != UNZ_OK) {
    *error = "corrupted entry " + Quoted(name) + ": its local header is damaged or disagrees with the central directory";
    return false;
  }
  std::vector<char> chunk(kReadChunk);
  std::uint64_t total = 0;
  int got;
  while ((got = unzReadCurrentFile(zip_, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
    total += static_cast<std::uint64_t>(got);
  int closed = unzCloseCurrentFile(zip_);
  if (stream_.failed) {
    *error = "cannot read the package while testing " + Quoted(name);
    return false;
  }
  if (got < 0) {
    *error = "corrupted entry " + Quoted(name) + ": its data do not decompress";
    return false;
  }
  if (closed == UNZ_CRCERROR) {
    *error = "corrupted entry " + Quoted(name) + ": CRC-32 mismatch";
    return false;
  }
  if (closed != UNZ_OK || total != size) {
    *error = "corrupted entry " + Quoted(name) + ": " + std::to_string(total) + " bytes instead of " +
             std::to_string(size);
    return false;
  }
  return true;
}

bool ArchiveReader::TestAll(std::string* error) {
  for (int rc = unzGoToFirstFile(zip_); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zip_)) {
    EntryInfo entry;
    if (rc != UNZ_OK) {
      *error = "damaged central directory";
      return false;
    }
    if (!CurrentEntry(&entry, error) || !TestCurrent(entry.name, entry.size, error)) return false;
  }
  return true;
}

}  // namespace fwdpack
