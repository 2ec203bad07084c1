/*
 * Opens a package without blocking, accepts only a regular file and maps it whole; the mapping
 * lives until the view is destroyed.
 */
#include "package_view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fwdpack {

PackageView::~PackageView() {
  if (bytes_) munmap(bytes_, size_);
}

bool PackageView::Open(const std::filesystem::path& path, std::string* error) {
  // Without blocking: a FIFO in the package's place must not hang the check.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    *error = "cannot read " + path.string() + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = path.string() + " is not a regular file";
    return false;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file succeeds with null bytes.
  if (size_ > 0) {
    // A private mapping may be writable although the descriptor is read-only: written pages become
    // copies.
    void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      *error = "cannot read " + path.string() + ": " + std::strerror(errno);
      ::close(fd);
      // Keeps size() from promising bytes that bytes() does not have.
      size_ = 0;
      return false;
    }
    bytes_ = static_cast<std::uint8_t*>(map);
  }
  ::close(fd);
  return true;
}

}  // namespace fwdpack
