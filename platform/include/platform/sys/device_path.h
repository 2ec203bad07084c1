// Device paths to host paths below the current profile's fs/ folder.
#pragma once

#include <filesystem>

#include "platform/types.h"

namespace plat::fs {

enum class Resolve {
  kExisting,    // every component must exist
  kMayCreate,   // the last component may be missing (its parent must exist)
};

struct HostPath {
  std::filesystem::path path;  // host path below fs/, with the names as stored on the host
  bool exists = false;
  bool is_directory = false;
  bool is_root = false;  // the device's root folder itself
};

// Resolves `device_path` ("\NAND Flash\KR\x.txt"; '/' also separates) case-insensitively.
// Refused, with the last error set and false returned:
//   ERROR_INVALID_NAME          a drive prefix, wildcards, control characters or ':' in a name
//   ERROR_FILENAME_EXCED_RANGE  longer than MAX_PATH - 1 characters, or a name over 255 bytes
//   ERROR_ACCESS_DENIED         a ".." component, or a symbolic link that leads outside fs/
//   ERROR_PATH_NOT_FOUND        a missing folder on the way
//   ERROR_FILE_NOT_FOUND        a missing last component with Resolve::kExisting
bool resolve(const WCHAR* device_path, Resolve mode, HostPath& out);

}  // namespace plat::fs
