// An existing package opened for inspection: its header, its size and where its archives lie.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "package_format.h"

namespace fwdpack {

struct Section {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

class PackageFile {
 public:
  PackageFile() = default;
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // Fails when the file cannot be read or is shorter than the header.
  bool Open(const std::filesystem::path& path, std::string* error);

  const PackageHeader& header() const { return header_; }
  std::uint64_t fileSize() const { return fileSize_; }
  std::FILE* file() const { return file_; }

  Section SectionOf(Archive which) const;
  // Present as the updater decides it: the whole 64-bit size above an empty ZIP's.
  bool Present(Archive which) const {
    return ArchivePresent(which == Archive::Os ? header_.osSize : header_.appSize);
  }
  // Fails when the section lies (partly) outside the file or beyond what the updater reads.
  bool CheckSection(Archive which, std::string* error) const;

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t fileSize_ = 0;
  PackageHeader header_;
};

}  // namespace fwdpack
