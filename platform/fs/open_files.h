// Files open through CreateFileW in this process, for the sharing rules.
#pragma once

#include <sys/types.h>

#include "platform/types.h"

namespace plat::fs {

struct FileKey {
  dev_t device;
  ino_t inode;
  bool operator<(const FileKey& o) const {
    return device != o.device ? device < o.device : inode < o.inode;
  }
};

// Records an open; false (ERROR_SHARING_VIOLATION) when it conflicts with one that is open.
bool register_open(const FileKey& key, DWORD access, DWORD share);
void unregister_open(const FileKey& key, DWORD access, DWORD share);
// True when the file is open and an open did not allow deleting it.
bool delete_blocked(const FileKey& key);
bool key_of(const char* host_path, FileKey& key);

}  // namespace plat::fs
