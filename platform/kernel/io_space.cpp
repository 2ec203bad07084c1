// MmMapIoSpace and MmUnmapIoSpace. Each window is a reservation of inaccessible host
// memory, so a driver that dereferences it instead of using READ/WRITE_REGISTER_* faults at
// once; the register calls translate window addresses back to physical ones (looked up
// once per window and thread, see register_access.cpp).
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

constinit std::atomic<uint64_t> g_io_windows_generation{1};

bool find_io_window(const volatile void* address, uint32_t length, IoWindow* window,
                    uint64_t* generation) {
  auto a = reinterpret_cast<uintptr_t>(address);
  Windows& w = windows();
  std::shared_lock lock(w.mutex);
  *generation = g_io_windows_generation.load(std::memory_order_relaxed);
  for (const Window& win : w.list) {
    if (a >= win.begin && a - win.begin + length <= win.size) {
      *window = {win.begin, win.size, win.physical};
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
  g_io_windows_generation.fetch_add(1, std::memory_order_release);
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
      g_io_windows_generation.fetch_add(1, std::memory_order_release);
      return;
    }
  }
}
