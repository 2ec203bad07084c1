// Lists one ZIP archive out of a section of the package file (its first two bytes taken as
// "PK", as the updater takes them) with what info shows of each entry. Whether the updater
// accepts the archive is verify's question, answered by the updater's own reader.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "section_stream.h"

namespace fwdpack {

struct EntryInfo {
  std::string name;  // as stored (UTF-8)
  std::uint64_t size = 0;
  std::uint64_t packed = 0;
  std::uint32_t crc32 = 0;
  int method = 0;
  bool encrypted = false;
  bool directory = false;  // the name ends with '/'
};

class ArchiveReader {
 public:
  ArchiveReader() = default;
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool Open(std::FILE* file, std::uint64_t base, std::uint64_t size, std::string* error);
  bool List(std::vector<EntryInfo>* entries, std::string* error);

 private:
  bool CurrentEntry(EntryInfo* entry, std::string* error);

  SectionStream stream_;
  zlib_filefunc64_def io_{};
  unzFile zip_ = nullptr;
};

}  // namespace fwdpack
