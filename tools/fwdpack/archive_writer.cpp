/*
 * Packs host files into a deflate ZIP archive that minizip writes through a SectionStream into one
 * section of the output. Calls go Open(), then Add() for each file, then Close(), which writes the
 * central directory and yields the length. The stream keeps a failure flag of its own, and both
 * the copying and the closing step consult it besides minizip's return codes.
 */
#include "archive_writer.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "package_format.h"

namespace fwdpack {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;
constexpr uLong kMadeByUnix = (3u << 8) | 20u;  // host 3 (Unix), format version 2.0
// Bit 11 of the entry flags tells readers that the name is UTF-8.
constexpr uLong kFlagUtf8Names = 1u << 11;
// 0xFFFFFFFF in a size field is the ZIP64 marker, so the largest plain size is one less.
constexpr std::uint64_t kMaxEntrySize = 0xFFFFFFFEu;  // the updater's sizes are 32-bit
constexpr int kDosFirstYear = 1980;

// Extended timestamp block with the modification time only (ID "UT", flags 1).
struct TimestampField {
  unsigned char bytes[9];
  explicit TimestampField(std::time_t mtime) {
    long long t = mtime;
    // The field holds a signed 32-bit time, so times outside its range are pinned to the nearest
    // end instead of wrapping.
    if (t < INT32_MIN) t = INT32_MIN;
    if (t > INT32_MAX) t = INT32_MAX;
    auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(t));
    // After the ID comes the length 5, low byte first: one flags byte and four bytes of time.
    const unsigned char head[5] = {'U', 'T', 5, 0, 1};
    std::memcpy(bytes, head, sizeof head);
    for (int i = 0; i < 4; ++i) bytes[5 + i] = static_cast<unsigned char>(v >> (8 * i));
  }
};

// The DOS date and time of an entry are local time, as the updater reads them back.
tm_zip DosTime(std::time_t mtime) {
  std::tm local{};
  localtime_r(&mtime, &local);
  // DOS dates start in 1980; an older file gets midnight on 1 January 1980.
  if (local.tm_year + 1900 < kDosFirstYear) {
    local = std::tm{};
    local.tm_year = kDosFirstYear - 1900;
    local.tm_mday = 1;
  }
  tm_zip t{};
  t.tm_sec = static_cast<uInt>(local.tm_sec);
  t.tm_min = static_cast<uInt>(local.tm_min);
  t.tm_hour = static_cast<uInt>(local.tm_hour);
  t.tm_mday = static_cast<uInt>(local.tm_mday);
  t.tm_mon = static_cast<uInt>(local.tm_mon);
  t.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return t;
}

bool HasNonAscii(const std::string& s) {
  // The bytes must be unsigned: where char is signed, the comparison with 0x80 would never hold.
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

std::string Quote(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Only an archive that Close() has not finished still has a handle here; its result is ignored.
ArchiveWriter::~ArchiveWriter() {
  if (zip_) zipClose(zip_, nullptr);
}

bool ArchiveWriter::Open(std::FILE* file, std::uint64_t base, std::string* error) {
  stream_ = SectionStream::ForWriting(file, base);
  io_ = stream_.Functions();
  zip_ = zipOpen2_64("section", APPEND_STATUS_CREATE, nullptr, &io_);
  if (!zip_) {
    *error = "cannot start a ZIP archive in the output";
    return false;
  }
  return true;
}

// The checks come before the entry is opened, so a refused file leaves nothing in the archive.
bool ArchiveWriter::Add(const SourceFile& source, std::string* error) {
  struct stat st {};
  if (::stat(source.hostPath.c_str(), &st) != 0) {
    *error = "cannot read " + Quote(source.hostPath) + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = Quote(source.hostPath) + " is not a regular file";
    return false;
  }
  if (st.st_size == 0) {
    *error = Quote(source.hostPath) + " is empty: the updater cannot extract a zero-byte entry";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxEntrySize) {
    *error = Quote(source.hostPath) + " is larger than the updater's 4 GiB entry limit";
    return false;
  }
  if (source.entryName.size() > kMaxEntryNameBytes) {
    *error = "entry name \"" + source.entryName + "\" is longer than " +
             std::to_string(kMaxEntryNameBytes) + " bytes";
    return false;
  }

  zip_fileinfo info{};
  info.tmz_date = DosTime(st.st_mtime);
  // Unix hosts keep the mode in the upper 16 bits: a plain 0644 file, mode 0x81A4, gives
  // 0x81A40000.
  info.external_fa = static_cast<uLong>(st.st_mode & 0xFFFF) << 16;
  TimestampField stamp(st.st_mtime);
  uLong flags = HasNonAscii(source.entryName) ? kFlagUtf8Names : 0;
  // The same timestamp goes into the local and the central header. Negative window bits make raw
  // deflate data, without a zlib header, as ZIP requires.
  int rc = zipOpenNewFileInZip4_64(zip_, source.entryName.c_str(), &info, stamp.bytes, sizeof stamp.bytes,
                                   stamp.bytes, sizeof stamp.bytes, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                   Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, flags, 0);
  if (rc != ZIP_OK) {
    *error = "cannot add \"" + source.entryName + "\" to the archive";
    return false;
  }
  bool copied = CopyData(source, error);
  // The entry is closed even after a failed copy, but the copy's own error message is kept.
  if (zipCloseFileInZip(zip_) != ZIP_OK && copied) {
    *error = "cannot finish \"" + source.entryName + "\" in the output";
    return false;
  }
  return copied;
}

bool ArchiveWriter::CopyData(const SourceFile& source, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(source.hostPath.c_str(), "rb"));
  if (!in) {
    *error = "cannot read " + Quote(source.hostPath) + ": " + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> chunk(kCopyChunk);
  for (;;) {
    std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in.get());
    if (got > 0 && zipWriteInFileInZip(zip_, chunk.data(), static_cast<unsigned>(got)) != ZIP_OK) {
      *error = "cannot write the output while packing \"" + source.entryName + "\"";
      return false;
    }
    // A short read means end of file or an error, and ferror below tells which. A file of exactly
    // 64 KiB takes a second read that returns 0.
    if (got < chunk.size()) break;
  }
  if (std::ferror(in.get())) {
    *error = "cannot read " + Quote(source.hostPath) + ": " + std::strerror(errno);
    return false;
  }
  if (stream_.failed) {
    *error = "cannot write the output while packing \"" + source.entryName + "\"";
    return false;
  }
  return true;
}

bool ArchiveWriter::Close(std::uint64_t* size, std::string* error) {
  int rc = zipClose(zip_, nullptr);
  // zipClose frees the handle even when it fails, so it is cleared first and the destructor cannot
  // close it twice.
  zip_ = nullptr;
  if (rc != ZIP_OK || stream_.failed) {
    *error = "cannot write the archive's central directory";
    return false;
  }
  *size = stream_.size;
  return true;
}

}  // namespace fwdpack
