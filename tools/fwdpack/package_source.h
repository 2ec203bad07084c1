// The package file as the signature check reads it: from an open stream or from memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "package_signature.h"

namespace fwdpack {

// The source holds the raw FILE pointer, so the file must stay open while the source is in use.
inline PackageSource StreamSource(std::FILE* file, std::uint64_t length) {
  auto read = [](void* context, ULONGLONG offset, BYTE* buffer, DWORD count) -> int {
    auto* f = static_cast<std::FILE*>(context);
    // Seeking before each read lets pieces be asked for in any order; a short read returns 0.
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(buffer, 1, count, f) == count;
  };
  return PackageSource{file, read, length};
}

struct MemoryBytes {
  const std::uint8_t* bytes;
  std::uint64_t length;
};

inline PackageSource MemorySource(MemoryBytes* memory) {
  auto read = [](void* context, ULONGLONG offset, BYTE* buffer, DWORD count) -> int {
    auto* m = static_cast<MemoryBytes*>(context);
    // The subtraction cannot wrap, as offset + count might: length 10, offset 8, count 3 gives 3 >
    // 2 and is refused.
    if (offset > m->length || count > m->length - offset) return 0;
    std::memcpy(buffer, m->bytes + offset, count);
    return 1;
  };
  return PackageSource{memory, read, memory->length};
}

}  // namespace fwdpack
