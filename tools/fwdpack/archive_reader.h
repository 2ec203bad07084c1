// Reads one ZIP archive out of a section of the package file, as the updater sees it (its
// first two bytes taken as "PK"): lists the entries and test-reads every one of them.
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
  // Decompresses every entry to its end; fails naming the first entry whose local header,
  // data or CRC-32 is wrong.
  bool TestAll(std::string* error);

 private:
  bool TestCurrent(const std::string& name, std::uint64_t size, std::string* error);
  bool CurrentEntry(EntryInfo* entry, std::string* error);

  SectionStream stream_;
  zlib_filefunc64_def io_{};
  unzFile zip_ = nullptr;
};

}  // namespace fwdpack
