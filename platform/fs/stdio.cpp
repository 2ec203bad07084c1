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
#include "platform/sys/file_power.h"

namespace {

// Sets both error channels, since callers of a C stream function may look at errno or at the last
// error.
FILE* refuse(DWORD error, int err) {
  SetLastError(error);
  errno = err;
  return nullptr;
}

// A stream that writes goes through the file layer, so that its writes and its close count
// for the power cut (the C library's buffer reaches the file system in whole writes).
struct Written {
  // Belongs to the stream: stream_close deletes it, or written_stream does when no stream could be
  // made.
  int fd;
};

ssize_t stream_read(void* cookie, char* buffer, size_t size) {
  // Reading needs power but is not counted as an operation.
  if (!plat::file_power::check_powered()) {
    errno = EIO;
    return -1;
  }
  ssize_t n;
  do n = ::read(static_cast<Written*>(cookie)->fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t stream_write(void* cookie, const char* buffer, size_t size) {
  // Counted once per buffer, before the loop, however many host writes it takes. A short or
  // interrupted write goes on from `done`.
  if (!plat::file_power::operation("write")) {
    errno = EIO;
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(static_cast<Written*>(cookie)->fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
  off_t pos = ::lseek(static_cast<Written*>(cookie)->fd, *offset, whence);
  if (pos < 0) return -1;
  *offset = pos;
  return 0;
}

// The order matters. The operation is asked for while the file is still tracked, so a cut at this
// point takes back its unkept growth; only then is it untracked and closed. The descriptor and
// cookie are freed even without power, and the caller gets -1.
int stream_close(void* cookie) {
  auto* w = static_cast<Written*>(cookie);
  bool counted = plat::file_power::operation("close");
  plat::file_power::untrack(w->fd);
  int result = ::close(w->fd);
  delete w;
  return counted ? result : -1;
}

// On failure the descriptor stays open and remains the caller's to close.
FILE* written_stream(int fd, const plat::fs::HostPath& host, const std::string& mode) {
  plat::file_power::track(fd, host.path);
  auto* cookie = new Written{fd};
  FILE* stream = fopencookie(cookie, mode.c_str(), {stream_read, stream_write, stream_seek, stream_close});
  if (!stream) {
    plat::file_power::untrack(fd);
    delete cookie;
  }
  return stream;
}

}  // namespace

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!path || !mode) return refuse(ERROR_INVALID_PARAMETER, EINVAL);
  std::string host_mode;
  for (const WCHAR* m = mode; *m; ++m) {
    // 't' is dropped, so "rt" becomes "r". Any other character outside this set is refused.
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
  // Any open for writing counts as a "create", even "r+" on an existing file. It is asked for
  // before the host file is opened, so a cut here leaves that file untouched.
  if (writes ? !plat::file_power::operation("create") : !plat::file_power::check_powered())
    return refuse(ERROR_NOT_READY, EIO);
  // An existing file is cut only once it is known not to share its bytes with another name.
  int fd = plat::fs::open_beneath(host.path, flags | (truncate && !host.exists ? O_TRUNC : 0), 0666);
  // `flags` never holds O_TRUNC, so an existing file opened with "w" still has its contents here.
  // The last argument is false for "w", whose old contents are about to go, and true for "a" and
  // "r+".
  if (fd >= 0 && host.exists && writes) fd = plat::fs::unshare_hard_link(host.path, fd, flags, !truncate);
  if (fd >= 0 && host.exists && truncate && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    fd = -1;
  }
  // Only writing streams go through the callbacks; a reading stream is a plain host stream whose
  // power was checked at the open alone.
  FILE* stream = fd < 0 ? nullptr : writes ? written_stream(fd, host, host_mode) : fdopen(fd, host_mode.c_str());
  if (!stream) {
    // errno is saved first because closing the descriptor and setting the last error may change
    // it.
    int saved = errno;
    if (fd >= 0) ::close(fd);
    SetLastError(plat::fs::error_from_errno(saved));
    errno = saved;
  }
  return stream;
}
