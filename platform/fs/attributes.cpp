/*
 * Maps device file attributes and creation times onto the host file system. The hidden, system and
 * archive bits and the creation time live in extended attributes, while read-only follows the
 * owner's write bit and directory the file type. Reading attributes merges these sources, and
 * writing splits them again. Values are stored as raw integers in host byte order. Where extended
 * attributes are not supported, writing them still counts as success, but a later read will not
 * find them.
 */
#include "attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "beneath.h"
#include "platform/files.h"

namespace plat::fs {
namespace {

constexpr const char* kAttributesKey = "user.device.attributes";
constexpr const char* kCreationKey = "user.device.creation";
// Kept in the extended attribute; read-only and directory come from the host itself.
constexpr DWORD kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Accepts only a value of exactly DWORD size; a missing attribute (-1) or another length gives
// false and leaves bits alone.
bool stored_bits(const std::filesystem::path& host, DWORD& bits) {
  DWORD value = 0;
  ssize_t n = getxattr(host.c_str(), kAttributesKey, &value, sizeof value);
  if (n != sizeof value) return false;
  bits = value & kStoredBits;
  return true;
}

}  // namespace

DWORD read_attributes(const std::filesystem::path& host) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = 0;
  DWORD bits = 0;
  if (stored_bits(host, bits))
    attributes = bits;
  else if (!S_ISDIR(st.st_mode))
    attributes = FILE_ATTRIBUTE_ARCHIVE;  // a file made outside the device
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // NORMAL is used only when no other bit is set, as for a writable file whose stored bits are 0.
  // A file of mode 0444 with nothing stored gives ARCHIVE | READONLY instead.
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  return attributes;
}

bool is_read_only(const std::filesystem::path& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

bool write_attributes(const std::filesystem::path& host, DWORD attributes) {
  // Opened below fs/ in one step, so that the change cannot land on a file outside it.
  int fd = open_beneath(host, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  mode_t mode = st.st_mode & 07777;
  // Read-only takes away all three write bits, but clearing it gives back only the owner's: 0664
  // becomes 0444, then 0644.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  ok = ok && fchmod(fd, mode) == 0;
  DWORD bits = attributes & kStoredBits;
  // A file system without extended attributes keeps only the read-only bit.
  ok = ok && (fsetxattr(fd, kAttributesKey, &bits, sizeof bits, 0) == 0 || errno == ENOTSUP);
  // close may change errno, so the earlier value is kept for the caller.
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

bool write_attributes_fd(int fd, DWORD attributes) {
  DWORD bits = attributes & kStoredBits;
  if (fsetxattr(fd, kAttributesKey, &bits, sizeof bits, 0) != 0 && errno != ENOTSUP) return false;
  // Only takes write permission away; without the flag the mode stays as it is.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return fchmod(fd, st.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  }
  return true;
}

namespace {
// The reference matters: a by-value argument could be copied as 0 before getxattr runs, since the
// order in which arguments are evaluated is not fixed.
bool ticks_to(ssize_t n, const uint64_t& ticks, FILETIME& out) {  // ticks is read after the call filled it
  if (n != sizeof ticks) return false;
  out.dwLowDateTime = static_cast<DWORD>(ticks);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}
}  // namespace

bool read_creation_time(const std::filesystem::path& host, FILETIME& out) {
  uint64_t ticks = 0;
  return ticks_to(getxattr(host.c_str(), kCreationKey, &ticks, sizeof ticks), ticks, out);
}

bool read_creation_time_fd(int fd, FILETIME& out) {
  uint64_t ticks = 0;
  return ticks_to(fgetxattr(fd, kCreationKey, &ticks, sizeof ticks), ticks, out);
}

bool write_creation_time(const std::filesystem::path& host, const FILETIME& time) {
  uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return setxattr(host.c_str(), kCreationKey, &ticks, sizeof ticks, 0) == 0 || errno == ENOTSUP;
}

bool write_creation_time_fd(int fd, const FILETIME& time) {
  uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return fsetxattr(fd, kCreationKey, &ticks, sizeof ticks, 0) == 0 || errno == ENOTSUP;
}

}  // namespace plat::fs
