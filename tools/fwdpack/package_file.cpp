/*
 * Opens a package read-only and keeps its handle, size and decoded header for the commands that
 * inspect or sign it. Open has to succeed before the other calls mean anything. Section positions
 * pass through the updater's own functions, so the tool judges them as the updater does. Callers
 * borrow the handle, which the destructor closes.
 */
#include "package_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/utf.h"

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
  // fopen can succeed on a directory, and st_size gives a content length only for regular files.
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
  // Nothing in the header is judged here; RunInfo, for one, tests the signature text itself.
  header_ = PackageHeader::Decode(bytes);
  return true;
}

namespace {

PackageArchive UpdaterArchive(Archive which) { return which == Archive::Os ? PackageArchive::Os : PackageArchive::App; }

}  // namespace

// Where the updater reads the section: only the low 32 bits of the offsets (and of osSize).
Section PackageFile::SectionOf(Archive which) const {
  SectionSpan span = which == Archive::Os ? UsedSection(PackageArchive::Os, header_.osOffset, header_.osSize)
                                          : UsedSection(PackageArchive::App, header_.appOffset, header_.appSize);
  return {span.offset, span.size};
}

bool PackageFile::CheckSection(Archive which, std::string* error) const {
  const Section s = SectionOf(which);
  WCHAR reason[PACKAGE_REASON_CHARS];
  // The leading :: is needed: without it the name would find this member and not the updater's
  // function.
  if (::CheckSection(UpdaterArchive(which), s.offset, s.size, fileSize_, reason)) return true;
  *error = plat::to_utf8(reason);
  return false;
}

}  // namespace fwdpack
