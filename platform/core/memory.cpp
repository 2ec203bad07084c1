// The local heap.
#include <cstdlib>
#include <cstring>

#include "platform/core.h"

LPVOID LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for 0 bytes gets 1, so a null result means failure and not an empty block.
  void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

LPVOID LocalFree(LPVOID memory) {
  std::free(memory);
  return nullptr;
}
