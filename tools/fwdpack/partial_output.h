// An output file written under "<target>.part" and renamed when complete, so a failed run
// leaves nothing behind.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace fwdpack {

class PartialOutput {
 public:
  explicit PartialOutput(const std::filesystem::path& target)
      : target_(target), partial_(target.string() + ".part") {}
  ~PartialOutput() {
    if (file_) std::fclose(file_);
    if (!committed_) std::remove(partial_.c_str());
  }
  PartialOutput(const PartialOutput&) = delete;
  PartialOutput& operator=(const PartialOutput&) = delete;

  bool Open(std::string* error) {
    // Truncates a leftover part file; the "+" lets the caller read back what it wrote.
    file_ = std::fopen(partial_.c_str(), "wb+");
    if (!file_) *error = "cannot write " + target_.string() + ": " + std::strerror(errno);
    return file_ != nullptr;
  }
  std::FILE* file() const { return file_; }
  const std::filesystem::path& partialPath() const { return partial_; }
  // Needs a successful Open, since file_ is used untested. After a failure the destructor still
  // removes the part file.
  bool Commit(std::string* error) {
    // The data reaches the disk before the rename, so the target name is not given to contents
    // still waiting in a buffer.
    bool ok = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
    // fclose stands first so that it runs even when the flush failed.
    ok = std::fclose(file_) == 0 && ok;
    // The stream is gone even if fclose failed; null stops the destructor closing it again.
    file_ = nullptr;
    if (!ok || std::rename(partial_.c_str(), target_.c_str()) != 0) {
      *error = "cannot write " + target_.string() + ": " + std::strerror(errno);
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  std::filesystem::path target_;
  std::filesystem::path partial_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

}  // namespace fwdpack
