// The package file mapped into memory as a private copy: the updater's checks read archive
// sections from memory, and their first two bytes are set to "PK" here, as the updater sets
// them, without the file changing. Pages are read only as the checks touch them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace fwdpack {

class PackageView {
 public:
  PackageView() = default;
  ~PackageView();
  PackageView(const PackageView&) = delete;
  PackageView& operator=(const PackageView&) = delete;

  // Fails when the file cannot be read or is not a regular file.
  bool Open(const std::filesystem::path& path, std::string* error);
  std::uint64_t size() const { return size_; }
  // The file's bytes (null for an empty file), writable in this copy only.
  std::uint8_t* bytes() const { return bytes_; }

 private:
  std::uint8_t* bytes_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace fwdpack
