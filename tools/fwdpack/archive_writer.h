// Writes one deflate ZIP archive into a section of the package file, streaming each input
// file through a small buffer.
#pragma once

#include <minizip/zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "section_stream.h"

namespace fwdpack {

// One file to pack: its entry name (UTF-8, '/' separators) and where it lies on the host.
struct SourceFile {
  std::string entryName;
  std::filesystem::path hostPath;
};

class ArchiveWriter {
 public:
  ArchiveWriter() = default;
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Starts an archive at host offset base of the (writable, seekable) file.
  bool Open(std::FILE* file, std::uint64_t base, std::string* error);
  // Adds one file with its modification time (DOS time and an extended timestamp) and mode.
  bool Add(const SourceFile& source, std::string* error);
  // Writes the central directory; size receives the archive's length in bytes.
  bool Close(std::uint64_t* size, std::string* error);

 private:
  bool CopyData(const SourceFile& source, std::string* error);

  SectionStream stream_;
  zlib_filefunc64_def io_{};
  zipFile zip_ = nullptr;
};

}  // namespace fwdpack
