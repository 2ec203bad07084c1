/*
 * Creates a directory path from the outermost level inwards, because CreateDirectoryW makes only
 * the last level of the path it is given. base and path are joined with no separator added, so one
 * of them must supply it.
 */
#include "directory_chain.h"

#include "platform/files.h"
#include "platform/text.h"

namespace {

void EnsureDirectory(const WCHAR* full) {
  if (GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(full, nullptr);
}

// `base` followed by the first `length` characters of `path`.
void EnsureDirectory(const WCHAR* base, const WCHAR* path, size_t length) {
  WCHAR full[MAX_PATH];
  size_t baseLength = base ? wcslen(base) : 0;
  if (baseLength + length > MAX_PATH - 1) return;
  for (size_t i = 0; i < baseLength; ++i) full[i] = base[i];
  for (size_t i = 0; i < length; ++i) full[baseLength + i] = path[i];
  full[baseLength + length] = 0;
  EnsureDirectory(full);
}

}  // namespace

void CreateDirectoryChain(const WCHAR* base, const WCHAR* path) {
  if (base) EnsureDirectory(base);
  size_t length = wcslen(path);
  if (length == 0) return;
  // Starting at 1 skips a leading separator; a\b\c yields a, then a\b.
  for (size_t i = 1; i < length; ++i)
    if (IsPathSeparator(path[i])) EnsureDirectory(base, path, i);
  EnsureDirectory(base, path, length);
}
