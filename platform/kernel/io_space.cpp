// MmMapIoSpace and MmUnmapIoSpace. Each window is a reservation of inaccessible host
// memory, so a driver that dereferences it instead of using READ/WRITE_REGISTER_* faults at
// once; the register calls translate window addresses back to physical ones.
#include "io_space.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/core.h"
#include "platform/kernel.h"
#include "platform/sys/register_bus.h"

namespace plat::kernel {
namespace {

struct Window {
  uintptr_t begin = 0;
  uint32_t size = 0;
  size_t reserved = 0;  // bytes of the host reservation
  uint64_t physical = 0;
};

struct Windows {
  std::shared_mutex mutex;
  std::vector<Window> list;
};

Windows& windows() {
  static Windows w;
  return w;
}

size_t round_to_pages(size_t bytes) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

bool physical_of(const volatile void* address, uint32_t length, uint64_t* physical) {
  auto a = reinterpret_cast<uintptr_t>(address);
  Windows& w = windows();
  std::shared_lock lock(w.mutex);
  for (const Window& win : w.list) {
    if (a >= win.begin && a - win.begin + length <= win.size) {
      *physical = win.physical + (a - win.begin);
      return true;
    }
  }
  return false;
}

}  // namespace plat::kernel

PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, ULONG numberOfBytes, BOOLEAN) {
  using namespace plat::kernel;
  auto physical = static_cast<uint64_t>(physicalAddress.QuadPart);
  uint32_t offset = 0;
  if (numberOfBytes == 0 ||
      !plat::register_bus().device_at(physical, numberOfBytes, &offset)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t reserved = round_to_pages(numberOfBytes);
  void* base = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                    -1, 0);
  if (base == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Windows& w = windows();
  std::unique_lock lock(w.mutex);
  w.list.push_back({reinterpret_cast<uintptr_t>(base), numberOfBytes, reserved, physical});
  return base;
}

void MmUnmapIoSpace(PVOID baseAddress, ULONG) {
  using namespace plat::kernel;
  Windows& w = windows();
  std::unique_lock lock(w.mutex);
  auto a = reinterpret_cast<uintptr_t>(baseAddress);
  for (auto it = w.list.begin(); it != w.list.end(); ++it) {
    if (it->begin == a) {
      munmap(baseAddress, it->reserved);
      w.list.erase(it);
      return;
    }
  }
}
