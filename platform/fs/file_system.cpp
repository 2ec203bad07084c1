// Attributes, folders, deleting, moving and copying by device path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "attributes.h"
#include "beneath.h"
#include "host_errors.h"
#include "open_files.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/sys/device_path.h"

namespace {

using plat::fs::fail;
using plat::fs::HostPath;
using plat::fs::Resolve;

bool existing(const WCHAR* path, HostPath& host) { return plat::fs::resolve(path, Resolve::kExisting, host); }

bool open_blocks_delete(const HostPath& host) {
  plat::fs::FileKey key;
  return plat::fs::key_of(host.path.c_str(), key) && plat::fs::delete_blocked(key);
}

}  // namespace

DWORD GetFileAttributesW(const WCHAR* path) {
  HostPath host;
  if (!existing(path, host)) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = plat::fs::read_attributes(host.path);
  if (attributes == INVALID_FILE_ATTRIBUTES) SetLastError(ERROR_FILE_NOT_FOUND);
  return attributes;
}

BOOL SetFileAttributesW(const WCHAR* path, DWORD attributes) {
  HostPath host;
  if (!existing(path, host)) return FALSE;
  if (host.is_root) return fail(ERROR_ACCESS_DENIED);
  if (!plat::fs::write_attributes(host.path, attributes)) return plat::fs::fail_errno(errno);
  return TRUE;
}

BOOL CreateDirectoryW(const WCHAR* path, LPSECURITY_ATTRIBUTES) {
  HostPath host;
  if (!plat::fs::resolve(path, Resolve::kMayCreate, host)) return FALSE;
  if (host.exists) return fail(ERROR_ALREADY_EXISTS);
  std::string leaf;
  int parent = plat::fs::open_parent_beneath(host.path, &leaf);
  if (parent < 0) return plat::fs::fail_errno(errno);
  int made = ::mkdirat(parent, leaf.c_str(), 0777);
  int saved = errno;
  ::close(parent);
  if (made != 0) return plat::fs::fail_errno(saved);
  return TRUE;
}

BOOL RemoveDirectoryW(const WCHAR* path) {
  HostPath host;
  if (!existing(path, host)) return FALSE;
  if (!host.is_directory || host.is_root) return fail(host.is_root ? ERROR_ACCESS_DENIED : ERROR_DIRECTORY);
  if (plat::fs::is_read_only(host.path)) return fail(ERROR_ACCESS_DENIED);
  if (::rmdir(host.path.c_str()) != 0) return plat::fs::fail_errno(errno);
  return TRUE;
}

BOOL DeleteFileW(const WCHAR* path) {
  HostPath host;
  if (!existing(path, host)) return FALSE;
  if (host.is_directory) return fail(ERROR_ACCESS_DENIED);
  if (plat::fs::is_read_only(host.path)) return fail(ERROR_ACCESS_DENIED);
  if (open_blocks_delete(host)) return fail(ERROR_SHARING_VIOLATION);
  std::string leaf;
  int parent = plat::fs::open_parent_beneath(host.path, &leaf);
  if (parent < 0) return plat::fs::fail_errno(errno);
  int removed = ::unlinkat(parent, leaf.c_str(), 0);
  int saved = errno;
  ::close(parent);
  if (removed != 0) return plat::fs::fail_errno(saved);
  return TRUE;
}

BOOL MoveFileW(const WCHAR* from, const WCHAR* to) {
  HostPath source, target;
  if (!existing(from, source)) return FALSE;
  if (!plat::fs::resolve(to, Resolve::kMayCreate, target)) return FALSE;
  if (target.exists) return fail(ERROR_ALREADY_EXISTS);
  if (open_blocks_delete(source)) return fail(ERROR_SHARING_VIOLATION);
  if (::rename(source.path.c_str(), target.path.c_str()) != 0) return plat::fs::fail_errno(errno);
  return TRUE;
}

BOOL CopyFileW(const WCHAR* from, const WCHAR* to, BOOL failIfExists) {
  HostPath source, target;
  if (!existing(from, source)) return FALSE;
  if (source.is_directory) return fail(ERROR_ACCESS_DENIED);
  if (!plat::fs::resolve(to, Resolve::kMayCreate, target)) return FALSE;
  if (target.exists && failIfExists) return fail(ERROR_FILE_EXISTS);
  if (target.exists && (target.is_directory || plat::fs::is_read_only(target.path))) return fail(ERROR_ACCESS_DENIED);
  std::error_code ec;
  std::filesystem::copy_file(source.path, target.path, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return plat::fs::fail_errno(ec.value());
  plat::fs::write_attributes(target.path, plat::fs::read_attributes(source.path));
  return TRUE;
}
