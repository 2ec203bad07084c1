/*
 * Keeps fixed-size chunks in one scratch file, addressed by slot number. Allocate makes the file
 * on first use and hands out the next slot; Write and Read then work at slot times chunk_bytes.
 * mutex_ guards the file and its state. A failed write ends all further writing, while slots
 * written earlier can still be read.
 */
#include "spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gpsreport {
namespace {

std::string DefaultFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

Spill::Spill(SpillLimits limits, std::string folder)
    : limits_(limits), folder_(folder.empty() ? DefaultFolder() : std::move(folder)) {
  // Zero would put every slot at offset 0.
  if (limits_.chunk_bytes == 0) limits_.chunk_bytes = 1;
}

Spill::~Spill() {
  if (fd_ >= 0) ::close(fd_);
}

// The weak pointer lets the spill and its file go with the last owner; the next call then makes a
// new one.
std::shared_ptr<Spill> Spill::Shared() {
  static std::mutex mutex;
  static std::weak_ptr<Spill> shared;
  std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<Spill> spill = shared.lock();
  if (!spill) {
    spill = std::make_shared<Spill>();
    shared = spill;
  }
  return spill;
}

bool Spill::Open() {
  // One attempt only: after a failure later calls just report it again.
  if (tried_) return fd_ >= 0;
  tried_ = true;
  std::string path = folder_ + "/gpsreport-XXXXXX";
  // mkostemp replaces the X's in place, so it needs a writable, terminated buffer.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    write_error_ = "cannot make a scratch file in " + folder_ + ": " + std::strerror(errno);
    return false;
  }
  // Nobody else may open it, and it goes when the run ends however it ends.
  ::unlink(name.data());
  return true;
}

bool Spill::Writable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // True before the first attempt too, or a caller that checks here would never get as far as
  // Allocate, which makes the file.
  return writable_ && (!tried_ || fd_ >= 0);
}

int64_t Spill::Allocate() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!writable_ || !Open()) return -1;
  return slots_++;
}

bool Spill::Write(int64_t slot, const void* data, size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A longer chunk would run into the next slot.
  if (!writable_ || fd_ < 0 || slot < 0 || bytes > limits_.chunk_bytes) return false;
  const char* p = static_cast<const char*>(data);
  off_t at = static_cast<off_t>(slot) * static_cast<off_t>(limits_.chunk_bytes);
  while (bytes > 0) {
    ssize_t n = ::pwrite(fd_, p, bytes, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writable_ = false;
      // A return of 0 sets no errno, so it is reported as a full disk.
      write_error_ = "cannot write the scratch file in " + folder_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n, at += n, bytes -= static_cast<size_t>(n);
  }
  return true;
}

// After a failure the buffer may be partly filled; SpillStore overwrites it with empty records.
bool Spill::Read(int64_t slot, void* data, size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  char* p = static_cast<char*>(data);
  off_t at = static_cast<off_t>(slot) * static_cast<off_t>(limits_.chunk_bytes);
  int error = fd_ < 0 ? EBADF : EIO;  // EIO: the file ended early
  while (bytes > 0 && fd_ >= 0) {
    ssize_t n = ::pread(fd_, p, bytes, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    p += n, at += n, bytes -= static_cast<size_t>(n);
  }
  if (bytes == 0) return true;
  // The first failure's cause is kept.
  if (read_error_.empty()) read_error_ = "cannot read back the scratch file in " + folder_ + ": " + std::strerror(error);
  return false;
}

std::string Spill::write_error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return write_error_;
}

std::string Spill::read_error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return read_error_;
}

bool Spill::read_failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !read_error_.empty();
}

uint64_t Spill::file_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts slots handed out, each at full size.
  return static_cast<uint64_t>(slots_) * limits_.chunk_bytes;
}

}  // namespace gpsreport
