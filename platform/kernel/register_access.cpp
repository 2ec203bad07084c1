// READ_REGISTER_* and WRITE_REGISTER_*: window address -> physical address -> device.
//
// Each thread keeps the route of the last window it used, resolved down to the device and
// its offset: an access that stays on that route costs two generation checks, a range check
// and the kernel-mode check. Any map, unmap, attach, detach or bus reset changes a
// generation, and the next access resolves its route again under the locks.
#include <algorithm>
#include <memory>

#include "io_space.h"
#include "kernel_mode.h"
#include "platform/kernel.h"
#include "platform/sys/register_bus.h"

namespace {

constexpr const char* kOutsideWindows = "address outside every mapped window";
constexpr const char* kNotInKernelMode = "thread not in kernel mode";
constexpr const char* kNoDevice = "no device attached";

constexpr uint8_t kOpenBus8 = 0xFF;
constexpr uint32_t kOpenBus32 = 0xFFFFFFFFu;

// Window addresses [begin, begin + span) reach `device` from `offset` on.
struct Route {
  uint64_t windows = 0;  // window generation it was resolved in; 0: none
  uint64_t bus = 0;      // bus generation it was resolved in
  uintptr_t begin = 0;
  uint32_t span = 0;
  uint32_t offset = 0;
  plat::BusDevice* device = nullptr;
};

constinit thread_local Route t_route;
// Keeps the device of t_route alive while the route is kept.
thread_local std::shared_ptr<plat::BusDevice> t_route_device;

plat::RegisterBus& bus() { return plat::register_bus(); }

struct Target {
  plat::BusDevice* device;
  uint32_t offset;
};

// Resolves the access anew; null device (after refusing the access) when it may not go to
// a device. Stores the route of a served access for the next ones.
[[gnu::noinline]] Target resolve(uintptr_t address, unsigned width, bool write) {
  plat::RegisterBus& bus = ::bus();
  const uint32_t bytes = width / 8;
  plat::kernel::IoWindow window;
  uint64_t windows = 0;
  if (!plat::kernel::find_io_window(reinterpret_cast<const volatile void*>(address), bytes, &window,
                                    &windows)) {
    bus.refuse({0, width, write, kOutsideWindows});
    return {nullptr, 0};
  }
  const uint64_t physical = window.physical + (address - window.begin);
  if (!plat::kernel::in_kernel_mode()) {
    bus.refuse({physical, width, write, kNotInKernelMode});
    return {nullptr, 0};
  }
  plat::RegisterBus::Route r = bus.route(physical);
  if (!r.device || physical - r.base + bytes > r.size) {
    bus.refuse({physical, width, write, kNoDevice});
    return {nullptr, 0};
  }
  // The part of the window that the device serves.
  const uint64_t first = std::max(window.physical, r.base);
  const uint64_t end = std::min(window.physical + window.size, r.base + r.size);
  t_route_device = std::move(r.device);
  t_route = {windows,
             r.generation,
             window.begin + static_cast<uintptr_t>(first - window.physical),
             static_cast<uint32_t>(end - first),
             static_cast<uint32_t>(first - r.base),
             t_route_device.get()};
  return {t_route.device, static_cast<uint32_t>(physical - r.base)};
}

inline Target target(const volatile void* reg, unsigned width, bool write) {
  const auto address = reinterpret_cast<uintptr_t>(reg);
  const Route& r = t_route;
  const uintptr_t from_begin = address - r.begin;
  if (r.windows == plat::kernel::io_windows_generation() && r.bus == plat::RegisterBus::generation() &&
      from_begin < r.span && from_begin + width / 8 <= r.span) {
    if (plat::kernel::in_kernel_mode()) return {r.device, r.offset + static_cast<uint32_t>(from_begin)};
  }
  return resolve(address, width, write);
}

}  // namespace

UCHAR READ_REGISTER_UCHAR(volatile const UCHAR* reg) {
  Target t = target(reg, 8, false);
  return t.device ? t.device->read8(t.offset) : kOpenBus8;
}

ULONG READ_REGISTER_ULONG(volatile const ULONG* reg) {
  Target t = target(reg, 32, false);
  return t.device ? t.device->read32(t.offset) : kOpenBus32;
}

void WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value) {
  Target t = target(reg, 8, true);
  if (t.device) t.device->write8(t.offset, value);
}

void WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value) {
  Target t = target(reg, 32, true);
  if (t.device) t.device->write32(t.offset, value);
}

void READ_REGISTER_BUFFER_ULONG(volatile ULONG* reg, ULONG* buffer, ULONG count) {
  if (count == 0) return;
  Target t = target(reg, 32, false);
  if (!t.device) {  // refused: each access is refused on its own
    buffer[0] = kOpenBus32;
    for (ULONG i = 1; i < count; ++i) buffer[i] = READ_REGISTER_ULONG(reg);
    return;
  }
  t.device->read32_repeat(t.offset, buffer, count);
}

void WRITE_REGISTER_BUFFER_ULONG(volatile ULONG* reg, const ULONG* buffer, ULONG count) {
  if (count == 0) return;
  Target t = target(reg, 32, true);
  if (!t.device) {
    for (ULONG i = 1; i < count; ++i) WRITE_REGISTER_ULONG(reg, buffer[i]);
    return;
  }
  t.device->write32_repeat(t.offset, buffer, count);
}
