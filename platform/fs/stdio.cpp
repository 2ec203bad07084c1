// _wfopen: the C library's streams over device paths.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "attributes.h"
#include "beneath.h"
#include "host_errors.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/sys/device_path.h"

namespace {

FILE* refuse(DWORD error, int err) {
  SetLastError(error);
  errno = err;
  return nullptr;
}

}  // namespace

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!path || !mode) return refuse(ERROR_INVALID_PARAMETER, EINVAL);
  std::string host_mode;
  for (const WCHAR* m = mode; *m; ++m) {
    if (*m == u'r' || *m == u'w' || *m == u'a' || *m == u'+' || *m == u'b')
      host_mode += static_cast<char>(*m);
    else if (*m != u't')
      return refuse(ERROR_INVALID_PARAMETER, EINVAL);
  }
  if (host_mode.empty() || (host_mode[0] != 'r' && host_mode[0] != 'w' && host_mode[0] != 'a'))
    return refuse(ERROR_INVALID_PARAMETER, EINVAL);
  bool creates = host_mode[0] != 'r';
  bool writes = creates || host_mode.find('+') != std::string::npos;

  plat::fs::HostPath host;
  if (!plat::fs::resolve(path, creates ? plat::fs::Resolve::kMayCreate : plat::fs::Resolve::kExisting, host)) {
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return nullptr;
  }
  if (host.is_directory) return refuse(ERROR_ACCESS_DENIED, EISDIR);
  if (host.exists && writes && plat::fs::is_read_only(host.path)) return refuse(ERROR_ACCESS_DENIED, EACCES);
  bool plus = host_mode.find('+') != std::string::npos;
  int flags = plus ? O_RDWR : host_mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  bool truncate = host_mode[0] == 'w';
  if (host_mode[0] != 'r') flags |= O_CREAT;
  if (host_mode[0] == 'a') flags |= O_APPEND;
  // An existing file is cut only once it is known not to share its bytes with another name.
  int fd = plat::fs::open_beneath(host.path, flags | (truncate && !host.exists ? O_TRUNC : 0), 0666);
  if (fd >= 0 && host.exists && writes) fd = plat::fs::unshare_hard_link(host.path, fd, flags, !truncate);
  if (fd >= 0 && host.exists && truncate && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    fd = -1;
  }
  FILE* stream = fd >= 0 ? fdopen(fd, host_mode.c_str()) : nullptr;
  if (!stream) {
    int saved = errno;
    if (fd >= 0) ::close(fd);
    SetLastError(plat::fs::error_from_errno(saved));
    errno = saved;
  }
  return stream;
}
