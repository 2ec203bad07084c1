// READ_REGISTER_* and WRITE_REGISTER_*: window address -> physical address -> register bus.
#include "io_space.h"
#include "platform/kernel.h"
#include "platform/sys/register_bus.h"

namespace {

constexpr const char* kOutsideWindows = "address outside every mapped window";

template <class Access>
auto with_physical(const volatile void* reg, unsigned width, bool write, Access access) {
  uint64_t physical = 0;
  if (!plat::kernel::physical_of(reg, width / 8, &physical)) {
    plat::register_bus().refuse({0, width, write, kOutsideWindows});
    return access(nullptr);
  }
  return access(&physical);
}

}  // namespace

UCHAR READ_REGISTER_UCHAR(volatile const UCHAR* reg) {
  return with_physical(reg, 8, false, [](const uint64_t* p) -> UCHAR {
    return p ? plat::register_bus().read8(*p) : 0xFF;
  });
}

ULONG READ_REGISTER_ULONG(volatile const ULONG* reg) {
  return with_physical(reg, 32, false, [](const uint64_t* p) -> ULONG {
    return p ? plat::register_bus().read32(*p) : 0xFFFFFFFFu;
  });
}

void WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value) {
  with_physical(reg, 8, true, [value](const uint64_t* p) {
    if (p) plat::register_bus().write8(*p, value);
  });
}

void WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value) {
  with_physical(reg, 32, true, [value](const uint64_t* p) {
    if (p) plat::register_bus().write32(*p, value);
  });
}
