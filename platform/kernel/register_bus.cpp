// The register bus: attached device ranges, factories, and the access rules.
#include "platform/sys/register_bus.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "kernel_mode.h"
#include "platform/sys/debug_log.h"

namespace plat {

namespace {

// Half-open: covers base up to, but not including, base + size.
struct Range {
  uint64_t base = 0;
  uint32_t size = 0;
  // Testing address >= base first keeps the subtraction from wrapping. With base 0x1000 and size
  // 0x100, four bytes at 0x10FC give 0xFC + 4 = 0x100 and fit; at 0x10FD they give 0x101 and do
  // not.
  bool contains(uint64_t address, uint32_t length) const {
    return address >= base && address - base + length <= size;
  }
  // Ranges that merely touch do not overlap: 0x1000 with size 0x100 leaves 0x1100 free for a
  // neighbour.
  bool overlaps(uint64_t other_base, uint32_t other_size) const {
    return other_base < base + size && base < other_base + other_size;
  }
};

struct Attached {
  Range range;
  std::shared_ptr<BusDevice> device;
};

// A device that device_at builds and attaches the first time its range is asked for.
struct FactoryEntry {
  Range range;
  RegisterBus::Factory make;
};

// What a refused read returns: all bits set, at the width of the access.
constexpr uint8_t kOpenBus8 = 0xFF;
constexpr uint32_t kOpenBus32 = 0xFFFFFFFFu;

}  // namespace

// Lock order is creating, then mutex. device_at takes mutex several times while holding creating,
// so taking creating under mutex could deadlock.
struct RegisterBus::State {
  mutable std::shared_mutex mutex;  // devices, factories, handler
  std::mutex creating;              // one factory call at a time
  std::vector<Attached> devices;
  std::vector<FactoryEntry> factories;
  RefusalHandler handler;
  std::atomic<uint64_t> refused{0};

  // Returns an owning pointer, so the device outlives a detach that happens once the lock is gone.
  // On a miss, offset is left untouched.
  std::shared_ptr<BusDevice> find(uint64_t address, uint32_t length, uint32_t* offset) const {
    std::shared_lock lock(mutex);
    for (const Attached& a : devices) {
      if (a.range.contains(address, length)) {
        if (offset) *offset = static_cast<uint32_t>(address - a.range.base);
        return a.device;
      }
    }
    return nullptr;
  }
};

RegisterBus::RegisterBus() : state_(std::make_shared<State>()) {}

RegisterBus& register_bus() {
  static RegisterBus bus;
  return bus;
}

// Refuses a null device, an empty range, or one that overlaps an attached device.
bool RegisterBus::attach(uint64_t base, uint32_t size, std::shared_ptr<BusDevice> device) {
  if (!device || size == 0) return false;
  std::unique_lock lock(state_->mutex);
  for (const Attached& a : state_->devices)
    if (a.range.overlaps(base, size)) return false;
  state_->devices.push_back({{base, size}, std::move(device)});
  // Raised while the lock is still exclusive, so route() can never pair the new generation with
  // the old device list.
  generation_.fetch_add(1, std::memory_order_release);
  return true;
}

bool RegisterBus::detach(uint64_t base) {
  // Declared before the lock because locals are destroyed in reverse order; a device destructor
  // may then call the bus without deadlocking.
  std::shared_ptr<BusDevice> released;  // destroyed after the lock is dropped
  std::unique_lock lock(state_->mutex);
  for (auto it = state_->devices.begin(); it != state_->devices.end(); ++it) {
    // Only the exact base matches; an address further inside the range detaches nothing.
    if (it->range.base == base) {
      released = std::move(it->device);
      state_->devices.erase(it);
      generation_.fetch_add(1, std::memory_order_release);
      return true;
    }
  }
  return false;
}

// Replaces the factory with the same base; an empty one just removes it. Devices already attached
// stay as they are.
void RegisterBus::set_factory(uint64_t base, uint32_t size, Factory factory) {
  std::unique_lock lock(state_->mutex);
  auto& list = state_->factories;
  std::erase_if(list, [&](const FactoryEntry& f) { return f.range.base == base; });
  if (factory) list.push_back({{base, size}, std::move(factory)});
}

// Finds the device for a range, creating it on demand. The first lookup avoids the creating lock
// when the device already exists.
std::shared_ptr<BusDevice> RegisterBus::device_at(uint64_t address, uint32_t size,
                                                  uint32_t* offset) {
  if (auto device = state_->find(address, size, offset)) return device;
  std::lock_guard creating(state_->creating);
  // Another thread may have attached the device while this one waited, so look again before making
  // a second.
  if (auto device = state_->find(address, size, offset)) return device;
  FactoryEntry entry;
  {
    std::shared_lock lock(state_->mutex);
    // With no break, the last matching entry wins. It is copied so the factory can run after mutex
    // is released.
    for (const FactoryEntry& f : state_->factories)
      if (f.range.contains(address, size)) entry = f;
  }
  if (!entry.make) return nullptr;
  // Runs without mutex, so the factory may use attach itself. It must not ask device_at for an
  // unattached range, which would lock creating twice on one thread.
  std::shared_ptr<BusDevice> device = entry.make();
  // The factory's whole range is attached, not just the bytes asked for, so an overlap with an
  // attached device makes this fail.
  if (!device || !attach(entry.range.base, entry.range.size, device)) return nullptr;
  return state_->find(address, size, offset);
}

// Looks up a single byte, so the caller must check the access width against base and size. A null
// device means nothing is attached there.
RegisterBus::Route RegisterBus::route(uint64_t address) const {
  std::shared_lock lock(state_->mutex);
  Route r;
  // Relaxed is enough: writers change the generation under the exclusive lock, which already
  // orders it with this read.
  r.generation = generation_.load(std::memory_order_relaxed);
  for (const Attached& a : state_->devices) {
    if (a.range.contains(address, 1)) {
      r.device = a.device;
      r.base = a.range.base;
      r.size = a.range.size;
      break;
    }
  }
  return r;
}

// Counts first, so a handler that reads refused_count sees this refusal included.
void RegisterBus::refuse(const BusRefusal& refusal) {
  state_->refused.fetch_add(1);
  char line[160];
  std::snprintf(line, sizeof line, "[kernel] register %s%u at 0x%08" PRIX64 " refused: %s",
                refusal.write ? "write" : "read", refusal.width, refusal.address,
                refusal.reason.c_str());
  debug_log::write_line(line);
  RefusalHandler handler;
  {
    std::shared_lock lock(state_->mutex);
    // Called from a copy outside the lock, so the handler may replace itself or use the bus.
    handler = state_->handler;
  }
  if (handler) handler(refusal);
}

namespace {

// Resolves one access; null (after refusing it) when it may not go to a device.
std::shared_ptr<BusDevice> admit(RegisterBus& bus, const RegisterBus::State& state,
                                 uint64_t address, unsigned width, bool write,
                                 uint32_t* offset) {
  // Checked before the lookup, so a thread outside kernel mode gets this reason even where no
  // device is attached.
  if (!kernel::in_kernel_mode()) {
    bus.refuse({address, width, write, "thread not in kernel mode"});
    return nullptr;
  }
  auto device = state.find(address, width / 8, offset);
  if (!device) bus.refuse({address, width, write, "no device attached"});
  return device;
}

}  // namespace

uint8_t RegisterBus::read8(uint64_t address) {
  uint32_t offset = 0;
  auto device = admit(*this, *state_, address, 8, false, &offset);
  return device ? device->read8(offset) : kOpenBus8;
}

uint32_t RegisterBus::read32(uint64_t address) {
  uint32_t offset = 0;
  auto device = admit(*this, *state_, address, 32, false, &offset);
  return device ? device->read32(offset) : kOpenBus32;
}

void RegisterBus::write8(uint64_t address, uint8_t value) {
  uint32_t offset = 0;
  if (auto device = admit(*this, *state_, address, 8, true, &offset)) device->write8(offset, value);
}

void RegisterBus::write32(uint64_t address, uint32_t value) {
  uint32_t offset = 0;
  if (auto device = admit(*this, *state_, address, 32, true, &offset))
    device->write32(offset, value);
}

uint64_t RegisterBus::refused_count() const { return state_->refused.load(); }

void RegisterBus::set_refusal_handler(RefusalHandler handler) {
  std::unique_lock lock(state_->mutex);
  state_->handler = std::move(handler);
}

// Raising the generation makes threads drop the routes they have cached. The refusal count is
// cleared separately, after the lock.
void RegisterBus::reset() {
  std::vector<Attached> released;  // devices die after the lock is dropped
  {
    std::unique_lock lock(state_->mutex);
    released.swap(state_->devices);
    state_->factories.clear();
    state_->handler = nullptr;
    generation_.fetch_add(1, std::memory_order_release);
  }
  state_->refused.store(0);
}

}  // namespace plat
