// File-backed chip contents through a shared mapping.
#include "nand_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "nand_geometry.h"
#include "platform/sys/host_faults.h"

namespace sim::nand {
namespace {

constexpr uint64_t kFillChunk = 1 << 20;
static_assert(kImageBytes % kFillChunk == 0);

std::string describe(const std::string& what, const std::filesystem::path& path) {
  int err = errno;
  plat::host_faults::note(err, "the flash image in " + path.parent_path().string());
  return what + " " + path.string() + ": " + std::strerror(err);
}

// The whole chunk, or false with errno set by the write that failed.
bool write_all(int fd, const uint8_t* bytes, uint64_t count, uint64_t offset) {
  while (count) {
    ssize_t n = pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    count -= static_cast<uint64_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Fills [0, kImageBytes) of `fd` with 0xFF: one chunk written, then the filled part copied
// onto the rest inside the kernel, doubling each time (no user buffer crosses for it).
// Falls back to writing chunks where the file system cannot copy within a file; false with
// errno set by the write that failed.
bool fill_erased(int fd) {
  std::vector<uint8_t> erased(kFillChunk, 0xFF);
  if (!write_all(fd, erased.data(), kFillChunk, 0)) return false;
  uint64_t filled = kFillChunk;
  while (filled < kImageBytes) {
    off64_t from = 0, to = static_cast<off64_t>(filled);
    size_t count = static_cast<size_t>(std::min(filled, kImageBytes - filled));
    ssize_t copied = copy_file_range(fd, &from, fd, &to, count, 0);
    if (copied <= 0) break;
    filled += static_cast<uint64_t>(copied);
  }
  while (filled < kImageBytes) {
    uint64_t count = std::min<uint64_t>(kFillChunk, kImageBytes - filled);
    if (!write_all(fd, erased.data(), count, filled)) return false;
    filled += count;
  }
  return true;
}

// Writes an erased image under a temporary name and links it into place, so that no
// process ever sees a half-filled image; false with EEXIST when `path` appeared meanwhile.
bool make_erased(const std::filesystem::path& path, std::string* error) {
  std::filesystem::path temp = path;
  temp += ".new-" + std::to_string(getpid());
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = describe("cannot create", path);
    return false;
  }
  // Written through the file rather than a mapping: only the pages later touched get mapped.
  bool ok = fill_erased(fd);
  int saved = errno;
  close(fd);
  if (!ok) {
    // Removed before the failure is told: nothing is left however soon the process ends.
    unlink(temp.c_str());
    errno = saved;
    if (error) *error = describe("cannot fill", path);
    return false;
  }
  if (ok && link(temp.c_str(), path.c_str()) != 0) {
    // A file system without hard links: a rename still never shows a half-filled image.
    bool no_links = errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK;
    if (!no_links || std::rename(temp.c_str(), path.c_str()) != 0) {
      if (error) *error = describe("cannot create", path);
      ok = false;
    }
  }
  saved = errno;
  unlink(temp.c_str());
  errno = saved;
  return ok;
}

}  // namespace

uint32_t NandImage::page_bytes() { return kPageBytes; }

bool NandImage::create(const std::filesystem::path& path, std::string* error) {
  return make_erased(path, error);
}

std::unique_ptr<NandImage> NandImage::open(const std::filesystem::path& path, Mode mode,
                                           std::string* error) {
  bool read_only = mode == Mode::kReadOnly;
  bool copy_on_write = mode == Mode::kCopyOnWrite;
  int fd = ::open(path.c_str(), (read_only || copy_on_write ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && !read_only) {
    if (!make_erased(path, error) && errno != EEXIST) return nullptr;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) {
    if (error) *error = describe("cannot open", path);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != kImageBytes) {
    if (error)
      *error = path.string() + " is not a flash image: " + std::to_string(st.st_size) +
               " bytes, expected " + std::to_string(kImageBytes);
    close(fd);
    return nullptr;
  }
  int prot = read_only ? PROT_READ : PROT_READ | PROT_WRITE;
  void* map = mmap(nullptr, kImageBytes, prot, copy_on_write ? MAP_PRIVATE : MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    if (error) *error = describe("cannot map", path);
    close(fd);
    return nullptr;
  }
  std::unique_ptr<NandImage> image(new NandImage());
  image->path_ = path;
  image->fd_ = fd;
  image->base_ = static_cast<uint8_t*>(map);
  image->size_ = kImageBytes;
  image->read_only_ = read_only;
  image->private_ = copy_on_write;
  return image;
}

void NandImage::sync() {
  if (base_ && !read_only_ && !private_) msync(base_, size_, MS_SYNC);
}

NandImage::~NandImage() {
  if (base_) munmap(base_, size_);
  if (fd_ >= 0) close(fd_);
}

}  // namespace sim::nand
