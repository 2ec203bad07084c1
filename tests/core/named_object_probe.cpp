// Opens a named mutex on a device profile and reports by its exit status whether the name
// already existed (1) or not (0); 2 on a usage error.
#include <cstdio>

#include "platform/core.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/utf.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto profile = plat::DeviceProfile::open(argv[1], nullptr);
  if (!profile) return 2;
  plat::profile::set(profile);
  HANDLE h = CreateMutexW(nullptr, FALSE, plat::to_utf16(argv[2]).c_str());
  if (!h) return 2;
  return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
}
