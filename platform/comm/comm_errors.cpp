/*
 * Translates errno values through a table and records the result as the last error. A failure path
 * calls fail_errno, which looks up the code and passes it to fail, whose FALSE the caller can
 * return directly.
 */
#include "comm_errors.h"

#include <cerrno>

#include "platform/core.h"

namespace plat::comm {
namespace {

struct ErrnoCode {
  int err;
  DWORD code;
};

constexpr ErrnoCode kCodes[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},        {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},         {EPERM, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_ACCESS_DENIED},          {EWOULDBLOCK, ERROR_ACCESS_DENIED},
    {EIO, ERROR_DEVICE_NOT_CONNECTED},     {ENXIO, ERROR_DEVICE_NOT_CONNECTED},
    {ENODEV, ERROR_DEVICE_NOT_CONNECTED},  {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOTTY, ERROR_NOT_SUPPORTED},         {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},   {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
};

}  // namespace

DWORD error_from_errno(int err) {
  for (const ErrnoCode& c : kCodes)
    if (c.err == err) return c.code;
  // An errno outside the table, such as ENOSPC, ends up here.
  return ERROR_GEN_FAILURE;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL fail_errno(int err) { return fail(error_from_errno(err)); }

}  // namespace plat::comm
