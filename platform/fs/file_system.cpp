// Attributes, folders, deleting, moving and copying by device path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "attributes.h"
#include "beneath.h"
#include "folder_index.h"
#include "host_errors.h"
#include "open_files.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/sys/device_path.h"
#include "platform/sys/file_power.h"

namespace {

using plat::fs::fail;
using plat::fs::HostPath;
using plat::fs::Resolve;

bool existing(const WCHAR* path, HostPath& host) { return plat::fs::resolve(path, Resolve::kExisting, host); }

// Files are matched by key, not by path, so an open through another name of the same file counts
// too. When the key cannot be read the answer is false, and the operation that follows reports its
// own error.
bool open_blocks_delete(const HostPath& host) {
  plat::fs::FileKey key;
  return plat::fs::key_of(host.path.c_str(), key) && plat::fs::delete_blocked(key);
}

// `op` on the folder that holds `host` (opened below fs/) and the last name; FALSE with the
// last error from errno when the folder cannot be had or op fails.
template <typename Op>
BOOL in_parent(const HostPath& host, Op op) {
  std::string leaf;
  int parent = plat::fs::open_parent_beneath(host.path, &leaf);
  if (parent < 0) return plat::fs::fail_errno(errno);
  int result = op(parent, leaf.c_str());
  // Saved before the close, which may overwrite it.
  int saved = errno;
  ::close(parent);
  return result == 0 ? TRUE : plat::fs::fail_errno(saved);
}

// Copies every byte of `in` to `out`; false with errno on failure.
bool copy_bytes(int in, int out) {
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file and gives true; a negative count gives false with errno from
    // read.
    if (n <= 0) return n == 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, chunk + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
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
  // The root of the device has no settable attributes, though reading them is allowed.
  if (host.is_root) return fail(ERROR_ACCESS_DENIED);
  if (!plat::file_power::operation("set attributes")) return FALSE;
  if (!plat::fs::write_attributes(host.path, attributes)) return plat::fs::fail_errno(errno);
  return TRUE;
}

BOOL CreateDirectoryW(const WCHAR* path, LPSECURITY_ATTRIBUTES) {
  HostPath host;
  if (!plat::fs::resolve(path, Resolve::kMayCreate, host)) return FALSE;
  if (host.exists) return fail(ERROR_ALREADY_EXISTS);
  if (!plat::file_power::operation("create folder")) return FALSE;
  // in_parent() has set the last error. If another program made the folder since resolve(),
  // mkdirat fails instead of taking it over.
  if (!in_parent(host, [](int parent, const char* leaf) { return ::mkdirat(parent, leaf, 0777); })) return FALSE;
  plat::fs::note_created(host.path);
  return TRUE;
}

BOOL RemoveDirectoryW(const WCHAR* path) {
  HostPath host;
  if (!existing(path, host)) return FALSE;
  // The root is refused as access denied, a plain file as not being a folder.
  if (!host.is_directory || host.is_root) return fail(host.is_root ? ERROR_ACCESS_DENIED : ERROR_DIRECTORY);
  if (plat::fs::is_read_only(host.path)) return fail(ERROR_ACCESS_DENIED);
  if (!plat::file_power::operation("remove folder")) return FALSE;
  // AT_REMOVEDIR removes only an empty folder; one with contents fails and stays whole.
  return in_parent(host, [](int parent, const char* leaf) { return ::unlinkat(parent, leaf, AT_REMOVEDIR); });
}

BOOL DeleteFileW(const WCHAR* path) {
  HostPath host;
  if (!existing(path, host)) return FALSE;
  if (host.is_directory) return fail(ERROR_ACCESS_DENIED);
  // The host decides an unlink by the permissions of the folder, not of the file, so the read-only
  // attribute has to be tested here. The same goes for the sharing check below, since the host
  // would unlink an open file.
  if (plat::fs::is_read_only(host.path)) return fail(ERROR_ACCESS_DENIED);
  if (open_blocks_delete(host)) return fail(ERROR_SHARING_VIOLATION);
  if (!plat::file_power::operation("delete")) return FALSE;
  return in_parent(host, [](int parent, const char* leaf) { return ::unlinkat(parent, leaf, 0); });
}

BOOL MoveFileW(const WCHAR* from, const WCHAR* to) {
  HostPath source, target;
  if (!existing(from, source)) return FALSE;
  if (!plat::fs::resolve(to, Resolve::kMayCreate, target)) return FALSE;
  // renameat would silently replace an existing file, so the refusal has to come first. A new name
  // that differs only in case finds the source itself and is refused too.
  if (target.exists) return fail(ERROR_ALREADY_EXISTS);
  if (open_blocks_delete(source)) return fail(ERROR_SHARING_VIOLATION);
  if (!plat::file_power::operation("rename")) return FALSE;
  std::string to_leaf;
  // Both folders are held open for the rename. in_parent() closes the source's folder; this one is
  // closed below whether the move worked or not.
  int to_parent = plat::fs::open_parent_beneath(target.path, &to_leaf);
  if (to_parent < 0) return plat::fs::fail_errno(errno);
  BOOL moved = in_parent(source, [&](int parent, const char* leaf) {
    return ::renameat(parent, leaf, to_parent, to_leaf.c_str());
  });
  ::close(to_parent);
  return moved;
}

// The refusals come before the first open, so they leave the target as it was. After that the
// bytes are copied, then the attributes.
BOOL CopyFileW(const WCHAR* from, const WCHAR* to, BOOL failIfExists) {
  HostPath source, target;
  if (!existing(from, source)) return FALSE;
  if (source.is_directory) return fail(ERROR_ACCESS_DENIED);
  if (!plat::fs::resolve(to, Resolve::kMayCreate, target)) return FALSE;
  if (target.exists && failIfExists) return fail(ERROR_FILE_EXISTS);
  if (target.exists && (target.is_directory || plat::fs::is_read_only(target.path))) return fail(ERROR_ACCESS_DENIED);
  if (!plat::file_power::operation("copy")) return FALSE;
  int in = plat::fs::open_beneath(source.path, O_RDONLY);
  if (in < 0) return plat::fs::fail_errno(errno);
  // A new target must not exist at the open either; an existing one is opened as it is and emptied
  // below.
  int flags = O_WRONLY | (target.exists ? 0 : O_CREAT | O_EXCL);
  int out = plat::fs::open_beneath(target.path, flags, 0666);
  // Old contents are not carried over, since the copy replaces them. The call takes over `out` and
  // returns the descriptor to use or -1.
  if (out >= 0 && target.exists) out = plat::fs::unshare_hard_link(target.path, out, flags, false);
  // The steps stop at the first failure, so errno still belongs to it when it is saved on the next
  // line.
  bool ok = out >= 0 && (!target.exists || ::ftruncate(out, 0) == 0) && copy_bytes(in, out);
  int saved = errno;
  ::close(in);
  if (out >= 0) ::close(out);
  if (!ok) return plat::fs::fail_errno(saved);
  // Done after the bytes, so a read-only source cannot hinder writing its copy. The result is not
  // checked: the copy succeeds even when the attributes cannot be stored.
  plat::fs::write_attributes(target.path, plat::fs::read_attributes(source.path));
  return TRUE;
}
