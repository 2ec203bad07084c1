/*
 * Carries reads and writes of an open file to its host descriptor, under one mutex that also
 * covers closing. release() closes the descriptor and drops the sharing record; on_close() and the
 * destructor both call it, and the -1 left by the first run makes the second do nothing.
 */
#include "file_object.h"

#include <unistd.h>

#include <cerrno>

#include "host_errors.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/sys/file_power.h"

namespace plat::fs {

FileObject::FileObject(int fd, FileKey key, DWORD access, DWORD share)
    : fd_(fd), key_(key), access_(access), share_(share) {}

FileObject::~FileObject() { release(); }

void FileObject::release() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  // Must come before the close, after which another open may get the same number.
  plat::file_power::untrack(fd_);
  ::close(fd_);
  fd_ = -1;
  unregister_open(key_, access_, share_);
}

void FileObject::on_close() {
  // Closing a file written is an operation of the file system (its length and chain go out).
  if (access_ & GENERIC_WRITE) plat::file_power::operation("close");
  release();
}

BOOL FileObject::read(void* buffer, DWORD size, DWORD* done) {
  if (done) *done = 0;
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
  if (!(access_ & GENERIC_READ)) return fail(ERROR_ACCESS_DENIED);
  if (!plat::file_power::check_powered()) return FALSE;
  DWORD total = 0;
  while (total < size) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_errno(errno);
    // End of file is a success with a smaller count: asking for 100 bytes with 30 left gives 30
    // and TRUE.
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (done) *done = total;
  return TRUE;
}

BOOL FileObject::write(const void* buffer, DWORD size, DWORD* done) {
  if (done) *done = 0;
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
  if (!(access_ & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
  if (!plat::file_power::operation("write")) return FALSE;
  DWORD total = 0;
  while (total < size) {
    ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes from earlier passes are already in the file, so they are reported along with the
      // failure.
      if (done) *done = total;
      return fail_errno(errno);
    }
    total += static_cast<DWORD>(n);
  }
  if (done) *done = total;
  return TRUE;
}

}  // namespace plat::fs
