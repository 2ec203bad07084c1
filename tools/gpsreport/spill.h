// Where the long sequences of one run go when they outgrow their memory: one scratch file,
// unlinked as soon as it is made, holding chunks of a fixed size. The file is made when the
// first chunk needs it; where it cannot be made, or a write to it fails, the chunks stay in
// memory (the report is then as right as before, only larger).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace gpsreport {

struct SpillLimits {
  size_t chunk_bytes = 32 << 10;   // the unit of the cache and of the file
  // The stores keep this much in memory between them; beyond it a store that needs a chunk
  // sends its own least recently used one to the file (it keeps two at least).
  size_t memory_bytes = 4 << 20;
};

class Spill {
 public:
  // The scratch file goes into `folder`; empty: $TMPDIR, else /tmp.
  explicit Spill(SpillLimits limits = {}, std::string folder = {});
  ~Spill();
  Spill(const Spill&) = delete;
  Spill& operator=(const Spill&) = delete;

  // The spill of the stores made without one: one for all stores alive at a time.
  static std::shared_ptr<Spill> Shared();

  const SpillLimits& limits() const { return limits_; }
  // The chunks the stores hold in memory: taken (+) and given back (-), in bytes.
  void Hold(int64_t bytes) { held_ += bytes; }
  bool Full(size_t more) const { return held_ + static_cast<int64_t>(more) > static_cast<int64_t>(limits_.memory_bytes); }
  // False once chunks can no longer go to the file.
  bool Writable() const;
  // A place for one chunk in the file; -1 when there is no file to put it in.
  int64_t Allocate();
  // False when the chunk could not be written: the caller keeps it in memory.
  bool Write(int64_t slot, const void* data, size_t bytes);
  // False when the chunk could not be read back: the sequence is lost (see read_failed).
  bool Read(int64_t slot, void* data, size_t bytes);

  const std::string& folder() const { return folder_; }
  // Why chunks stayed in memory or were lost; empty while nothing went wrong.
  std::string write_error() const;
  std::string read_error() const;
  bool read_failed() const;
  // Bytes the file holds.
  uint64_t file_bytes() const;

 private:
  bool Open();  // with mutex_ held

  SpillLimits limits_;
  std::string folder_;
  mutable std::mutex mutex_;
  int fd_ = -1;
  bool tried_ = false;       // to make the file
  bool writable_ = true;     // false after a write failed: no more chunks go out
  int64_t slots_ = 0;
  std::atomic<int64_t> held_{0};
  std::string write_error_, read_error_;
};

}  // namespace gpsreport
