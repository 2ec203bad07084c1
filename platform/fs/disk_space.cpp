// GetDiskFreeSpaceExW: the host file system's space below the folder's host path.
#include <sys/statvfs.h>

#include <cerrno>

#include "host_errors.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/sys/device_path.h"

BOOL GetDiskFreeSpaceExW(const WCHAR* directory, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes) {
  plat::fs::HostPath host;
  if (!plat::fs::resolve(directory, plat::fs::Resolve::kExisting, host)) return FALSE;
  struct statvfs vfs;
  if (statvfs(host.path.c_str(), &vfs) != 0) return plat::fs::fail_errno(errno);
  // The block counts are in units of f_frsize; f_bsize stands in when that is zero. The 64-bit
  // unit makes the products 64-bit too: 4096 times 2000000 blocks is 8192000000 bytes, beyond 32
  // bits.
  ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out blocks reserved for privileged users, which f_bfree includes.
  if (freeBytesAvailable) freeBytesAvailable->QuadPart = unit * vfs.f_bavail;
  if (totalBytes) totalBytes->QuadPart = unit * vfs.f_blocks;
  if (totalFreeBytes) totalFreeBytes->QuadPart = unit * vfs.f_bfree;
  return TRUE;
}
