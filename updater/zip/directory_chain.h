// Creating a directory and every missing ancestor.
#pragma once

#include "platform/types.h"

// Creates `base` when missing, then every directory of `base` + `path` from the outermost
// inwards (each prefix of `path` that ends before a separator, then `path` itself).
// `base` may be null. Existing directories are left alone; failures are not reported.
void CreateDirectoryChain(const WCHAR* base, const WCHAR* path);

inline bool IsPathSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }
