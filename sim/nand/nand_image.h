// The raw chip contents in a host file: pages in order, each page's 2048 data bytes followed
// by its 64 spare bytes (the out-of-band dump layout). The file is mapped into memory, so
// what the chip programs is in the file at once, also for other processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace sim::nand {

class NandImage {
 public:
  // kCopyOnWrite: the file is read, and changes stay in this process's memory (sweeps that
  // run many updates from one starting image).
  enum class Mode { kReadWrite, kReadOnly, kCopyOnWrite };

  // Opens an image; in kReadWrite mode a missing file is created fully erased (all 0xFF).
  // Null, with `error` filled, when the file cannot be opened or has the wrong size.
  static std::unique_ptr<NandImage> open(const std::filesystem::path& path, Mode mode,
                                         std::string* error);
  // Creates a new erased image; fails when the file exists already.
  static bool create(const std::filesystem::path& path, std::string* error);

  ~NandImage();
  NandImage(const NandImage&) = delete;
  NandImage& operator=(const NandImage&) = delete;

  uint8_t* page(uint32_t row) { return base_ + uint64_t{row} * page_bytes(); }
  const uint8_t* page(uint32_t row) const { return base_ + uint64_t{row} * page_bytes(); }
  bool read_only() const { return read_only_; }
  const std::filesystem::path& path() const { return path_; }
  // Writes the mapped pages back to the file now.
  void sync();

 private:
  NandImage() = default;
  static uint32_t page_bytes();

  std::filesystem::path path_;
  int fd_ = -1;
  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
  bool read_only_ = false;
  bool private_ = false;
};

}  // namespace sim::nand
