// Archives for the reader tests: made once per run by real tools (make_archives.py), plus
// helpers to run the tools and hold an open reader.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zip_reader.h"

namespace zip_test {

// Folder with the tool-made archives; made on first use.
const std::filesystem::path& ArchiveDir();
std::vector<BYTE> ReadBytes(const std::filesystem::path& path);
inline std::vector<BYTE> ReadArchive(const std::string& name) { return ReadBytes(ArchiveDir() / name); }

// Runs a program (no shell) and returns its standard output; `status` gets the exit status.
std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr);

std::string Utf8(const WCHAR* text);
std::u16string Utf16(const std::string& text);
std::string AsString(const std::vector<BYTE>& bytes);
// "<word> 0\n" ... "<word> <count - 1>\n": text that deflates, longer than a transfer chunk.
std::string NumberedLines(const std::string& word, int count);
// Seconds since 1970 of a FILETIME.
int64_t UnixSeconds(const FILETIME& t);

// Local time is `tz` (a POSIX TZ value) for this process and the tools it starts, while
// the object lives.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string saved_;
  bool had_;
};
// UTC+9, the device's zone: DOS times differ from UTC.
constexpr const char* kKoreanTime = "KST-9";

// An open reader over archive bytes it keeps alive.
class OpenArchive {
 public:
  explicit OpenArchive(std::vector<BYTE> archive);
  explicit OpenArchive(const std::string& fixtureName) : OpenArchive(ReadArchive(fixtureName)) {}
  ~OpenArchive();
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;

  ZipReader* get() const { return reader_; }
  const std::vector<BYTE>& bytes() const { return bytes_; }
  LONG Count() const;
  // Index of the entry stored under `name` (exact), or -1.
  LONG IndexOf(const std::string& name) const;
  // The whole entry by ExtractToMemory in chunks; `results` gets each call's code.
  std::string ExtractChunked(LONG index, DWORD chunk, std::vector<DWORD>* results = nullptr,
                             std::vector<DWORD>* sizes = nullptr) const;

 private:
  std::vector<BYTE> bytes_;
  ZipReader* reader_;
};

}  // namespace zip_test
