// The storage manager's stores, opened through CreateFileW("\StoreMgr\DSKn:").
#pragma once

#include "platform/types.h"

namespace plat::fs {

// True when `path` names the storage manager; then `handle` is the result of the open.
bool open_store_path(const WCHAR* path, HANDLE& handle);

}  // namespace plat::fs
