/*
 * Translates host errno values into device error codes through one table, and offers helpers that
 * set the last error and return FALSE, so that a caller can fail in a single return statement.
 */
#include "host_errors.h"

#include <cerrno>

#include "platform/core.h"
#include "platform/sys/host_faults.h"

namespace plat::fs {

DWORD error_from_errno(int err) {
  host_faults::note(err);  // the device sees only the code; the user hears the reason once
  struct Entry {
    int err;
    DWORD error;
  };
  static const Entry table[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND},      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},       {EPERM, ERROR_ACCESS_DENIED},
      {EROFS, ERROR_WRITE_PROTECT},        {EISDIR, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_ALREADY_EXISTS},      {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_FULL},           {EFBIG, ERROR_DISK_FULL},           {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENFILE, ERROR_TOO_MANY_OPEN_FILES}, {EBADF, ERROR_INVALID_HANDLE},
      {EINVAL, ERROR_INVALID_PARAMETER},   {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EIO, ERROR_GEN_FAILURE},            {ELOOP, ERROR_ACCESS_DENIED},
      {EBUSY, ERROR_SHARING_VIOLATION},
  };
  // Several errno values may share one code, as ENOSPC, EDQUOT and EFBIG all give ERROR_DISK_FULL.
  // A value not in the table falls through to ERROR_GEN_FAILURE.
  for (const auto& e : table)
    if (e.err == err) return e.error;
  return ERROR_GEN_FAILURE;
}

// Takes the value as an argument, so a caller that does other work first can save errno and pass
// it on.
BOOL fail_errno(int err) {
  SetLastError(error_from_errno(err));
  return FALSE;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace plat::fs
