#include "package_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace fwdpack {

PackageFile::~PackageFile() {
  if (file_) std::fclose(file_);
}

bool PackageFile::Open(const std::filesystem::path& path, std::string* error) {
  file_ = std::fopen(path.c_str(), "rb");
  struct stat st {};
  if (!file_ || ::fstat(fileno(file_), &st) != 0) {
    *error = "cannot read " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = path.string() + " is not a regular file";
    return false;
  }
  fileSize_ = static_cast<std::uint64_t>(st.st_size);
  std::uint8_t bytes[kHeaderSize];
  if (fileSize_ < kHeaderSize || std::fread(bytes, 1, sizeof bytes, file_) != sizeof bytes) {
    *error = "truncated package: " + std::to_string(fileSize_) + " bytes, shorter than the " +
             std::to_string(kHeaderSize) + "-byte header";
    return false;
  }
  header_ = PackageHeader::Decode(bytes);
  return true;
}

Section PackageFile::SectionOf(Archive which) const {
  if (which == Archive::Os) return {header_.osOffset, header_.osSize};
  return {header_.appOffset, header_.appSize};
}

bool PackageFile::CheckSection(Archive which, std::string* error) const {
  Section s = SectionOf(which);
  std::string title(ArchiveTitle(which));
  if (s.offset > kMaxOffset || s.size > kMaxArchiveSize) {
    *error = title + " at offset " + std::to_string(s.offset) + " with " + std::to_string(s.size) +
             " bytes is beyond what the updater can read";
    return false;
  }
  if (s.offset + s.size > fileSize_) {
    *error = "truncated package: the " + title + " ends at byte " + std::to_string(s.offset + s.size) +
             ", the file has " + std::to_string(fileSize_);
    return false;
  }
  return true;
}

}  // namespace fwdpack
