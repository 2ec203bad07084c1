// CreateFileW and the calls on file handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "attributes.h"
#include "beneath.h"
#include "file_object.h"
#include "host_errors.h"
#include "host_time.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/sys/device_names.h"
#include "platform/sys/device_path.h"
#include "platform/sys/file_power.h"
#include "storage_manager.h"

namespace {

using plat::fs::fail;
using plat::fs::FileObject;
using plat::fs::to_filetime;
using plat::fs::to_timespec;

// The same argument of CreateFileW also carries FILE_FLAG_ bits, which this mask drops before the
// attributes are stored.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

HANDLE invalid(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// On null the last error is already set, so callers only return their own failure value.
std::shared_ptr<FileObject> file_of(HANDLE h) {
  auto f = plat::handles::get<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

}  // namespace

// A path is offered to the store first, then to the registered devices, and only then treated as a
// host file. The first two return their handle before `creation` is checked. For host files the
// order is resolve, refuse, open, register the sharing, then change the contents and attributes.
HANDLE CreateFileW(const WCHAR* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                   DWORD creation, DWORD flagsAndAttributes, HANDLE) {
  if (!path || !*path) return invalid(ERROR_INVALID_PARAMETER);
  HANDLE store;
  if (plat::fs::open_store_path(path, store)) return store;
  if (auto opener = plat::device_names::find(path)) return opener(path, access, flagsAndAttributes);
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) return invalid(ERROR_INVALID_PARAMETER);

  bool may_create = creation == CREATE_NEW || creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
  plat::fs::HostPath host;
  if (!plat::fs::resolve(path, may_create ? plat::fs::Resolve::kMayCreate : plat::fs::Resolve::kExisting, host))
    return INVALID_HANDLE_VALUE;
  if (host.exists && host.is_directory) return invalid(ERROR_ACCESS_DENIED);
  if (host.exists && creation == CREATE_NEW) return invalid(ERROR_FILE_EXISTS);
  bool truncate = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
  // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the file, so they are refused on a read-only
  // one even without GENERIC_WRITE.
  if (host.exists && plat::fs::is_read_only(host.path) && ((access & GENERIC_WRITE) || truncate))
    return invalid(ERROR_ACCESS_DENIED);

  int flags = O_CLOEXEC | O_NOFOLLOW;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
    flags |= O_RDWR;
  else if (access & GENERIC_WRITE)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  // With O_EXCL, a file that appeared since resolve() makes the open fail. So exists being false
  // means that this call made the file, which the unlink and the attributes below rely on.
  if (!host.exists) flags |= O_CREAT | O_EXCL;
  const bool writes = !host.exists || (access & GENERIC_WRITE) || truncate;
  // Asked before the open, so a refused operation leaves no new file behind.
  if (writes ? !plat::file_power::operation("create") : !plat::file_power::check_powered()) return INVALID_HANDLE_VALUE;
  int fd = plat::fs::open_beneath(host.path, flags, 0666);
  if (fd >= 0 && host.exists && (access & GENERIC_WRITE)) fd = plat::fs::unshare_hard_link(host.path, fd, flags, !truncate);
  if (fd < 0) return invalid(plat::fs::error_from_errno(errno));

  struct stat st;
  // The key is taken from the final descriptor, since unshare_hard_link() may have put a file with
  // another inode under the name.
  fstat(fd, &st);
  plat::fs::FileKey key{st.st_dev, st.st_ino};
  if (!plat::fs::register_open(key, access, share)) {
    ::close(fd);
    if (!host.exists) ::unlink(host.path.c_str());
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<FileObject>(fd, key, access, share);
  // From here the object owns the descriptor and the sharing record; on this early return its
  // destructor gives up both.
  if (truncate && host.exists && ftruncate(fd, 0) != 0) return invalid(plat::fs::error_from_errno(errno));
  // OPEN_ALWAYS on an existing file keeps the attributes it has. A read-only attribute set here
  // does not stop writes through this handle, as the host checks permission at the open.
  if (!host.exists || creation == CREATE_ALWAYS)
    plat::fs::write_attributes_fd(fd, (flagsAndAttributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE);
  if (access & GENERIC_WRITE) plat::file_power::track(fd, host.path);
  HANDLE handle = plat::handles::insert(file);
  // These two modes succeed with ERROR_ALREADY_EXISTS, which is how a caller learns that the file
  // was there before.
  bool reported_existing = host.exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS);
  SetLastError(reported_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
  // lookup() gives the general object and the virtual read() does the work, so this serves handles
  // other than files; the calls using file_of() accept only files.
  auto object = plat::handles::lookup(file);
  if (read) *read = 0;
  if (!object) return fail(ERROR_INVALID_HANDLE);
  if (!buffer && toRead) return fail(ERROR_INVALID_PARAMETER);
  return object->read(buffer, toRead, read);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
  auto object = plat::handles::lookup(file);
  if (written) *written = 0;
  if (!object) return fail(ERROR_INVALID_HANDLE);
  if (!buffer && toWrite) return fail(ERROR_INVALID_PARAMETER);
  return object->write(buffer, toWrite, written);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  auto f = file_of(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (method > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // The low half is made unsigned first, or its sign would spread over the high half. High 1 with
  // low 0x80000000 gives 0x180000000. Without a high half, distance is signed and -1 moves back
  // one byte.
  int64_t offset = distanceHigh ? (static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance)
                                : distance;
  // read() and write() hold the same mutex, so the position cannot move between the passes of one
  // transfer.
  std::lock_guard lock(f->mutex());
  off_t pos = lseek(f->fd(), offset, kWhence[method]);
  if (pos < 0) {
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : plat::fs::error_from_errno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(pos >> 32);
  // A low half of 0xFFFFFFFF is a valid position equal to the failure value; the cleared last
  // error tells the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto f = file_of(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  std::lock_guard lock(f->mutex());
  if (fstat(f->fd(), &st) != 0) {
    SetLastError(plat::fs::error_from_errno(errno));
    return INVALID_FILE_SIZE;
  }
  // A size of 0x100000005 is returned as high 1 and low 5.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(st.st_size);
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = file_of(file);
  if (!f) return FALSE;
  std::lock_guard lock(f->mutex());
  if (!(f->access() & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
  if (!plat::file_power::operation("set end")) return FALSE;
  // Seeking by zero only reads the position. The file is cut there, or extended with zero bytes
  // when the position lies past its end.
  off_t pos = lseek(f->fd(), 0, SEEK_CUR);
  return pos >= 0 && ftruncate(f->fd(), pos) == 0 ? TRUE : plat::fs::fail_errno(errno);
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = file_of(file);
  if (!f) return FALSE;
  std::lock_guard lock(f->mutex());
  if (!plat::file_power::check_powered()) return FALSE;
  if (fsync(f->fd()) != 0) return plat::fs::fail_errno(errno);
  // Reached only when fsync succeeded, so a failed flush is not committed.
  plat::file_power::commit(f->fd());
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
  auto f = file_of(file);
  if (!f) return FALSE;
  std::lock_guard lock(f->mutex());
  if (!(f->access() & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
  if (!plat::file_power::operation("set times")) return FALSE;
  timespec times[2];
  // UTIME_OMIT makes futimens leave that time as it is, which is how a null argument keeps its old
  // value.
  times[0] = lastAccess ? to_timespec(*lastAccess) : timespec{0, UTIME_OMIT};
  times[1] = lastWrite ? to_timespec(*lastWrite) : timespec{0, UTIME_OMIT};
  if (futimens(f->fd(), times) != 0) return plat::fs::fail_errno(errno);
  // Stored separately and last, so when this fails the other two times have already changed.
  if (creation && !plat::fs::write_creation_time_fd(f->fd(), *creation)) return plat::fs::fail_errno(errno);
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  auto f = file_of(file);
  if (!f) return FALSE;
  std::lock_guard lock(f->mutex());
  struct stat st;
  if (fstat(f->fd(), &st) != 0) return plat::fs::fail_errno(errno);
  if (lastAccess) *lastAccess = to_filetime(st.st_atim);
  if (lastWrite) *lastWrite = to_filetime(st.st_mtim);
  if (creation) {
    // Without a stored creation time, the modification time is reported in its place.
    if (!plat::fs::read_creation_time_fd(f->fd(), *creation)) *creation = to_filetime(st.st_mtim);
  }
  return TRUE;
}
