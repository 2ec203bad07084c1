// The register bus: device models attached to physical address ranges. MmMapIoSpace maps a
// range onto the device there; READ/WRITE_REGISTER_* land in the device's read/write calls
// with the offset from the start of its range.
//
// Access rules: the calling thread must be in kernel mode (SetKMode). A refused access is
// logged as "[kernel] ... refused: ...", counted (refused_count), handed to the refusal
// handler when one is set, and has no effect on any device: a read returns all ones.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat {

// A device model behind a range of the bus. Offsets are bytes from the start of its range.
// A 32-bit access moves four consecutive bus bytes, the first at the lowest address.
class BusDevice {
 public:
  virtual ~BusDevice() = default;
  virtual uint8_t read8(uint32_t offset) = 0;
  virtual uint32_t read32(uint32_t offset) = 0;
  virtual void write8(uint32_t offset, uint8_t value) = 0;
  virtual void write32(uint32_t offset, uint32_t value) = 0;
  // `count` 32-bit accesses at one offset (a data port), in order; a device may move them
  // faster than one call each, with the same result.
  virtual void read32_repeat(uint32_t offset, uint32_t* values, size_t count) {
    for (size_t i = 0; i < count; ++i) values[i] = read32(offset);
  }
  virtual void write32_repeat(uint32_t offset, const uint32_t* values, size_t count) {
    for (size_t i = 0; i < count; ++i) write32(offset, values[i]);
  }
};

struct BusRefusal {
  uint64_t address = 0;  // physical address (0 when the access hit no mapped window)
  unsigned width = 8;    // 8 or 32
  bool write = false;
  std::string reason;
};

class RegisterBus {
 public:
  using Factory = std::function<std::shared_ptr<BusDevice>()>;
  using RefusalHandler = std::function<void(const BusRefusal&)>;

  // Attaches `device` to [base, base + size). False when the range overlaps an attached one.
  bool attach(uint64_t base, uint32_t size, std::shared_ptr<BusDevice> device);
  // Detaches the device at `base`; false when none is there.
  bool detach(uint64_t base);
  // A factory makes the device of [base, base + size) the first time that range is looked
  // up and nothing is attached there; an empty factory removes it.
  void set_factory(uint64_t base, uint32_t size, Factory factory);

  // The device that serves the whole of [address, address + size), attached from its
  // factory when due; `offset` receives the address's offset within the device. Null when
  // no device or factory serves the range (or the factory made none).
  std::shared_ptr<BusDevice> device_at(uint64_t address, uint32_t size, uint32_t* offset);

  // What an access at a physical address reaches: the device attached there (null when
  // none; factories are not asked) with its range, looked up in bus generation `generation`.
  // Attach, detach and reset start a new generation, so a route that a caller keeps holds
  // exactly while generation() still returns its one.
  struct Route {
    std::shared_ptr<BusDevice> device;
    uint64_t base = 0;
    uint32_t size = 0;
    uint64_t generation = 0;
  };
  Route route(uint64_t address) const;
  static uint64_t generation() { return generation_.load(std::memory_order_acquire); }

  // Accesses at physical addresses, with the rules above.
  uint8_t read8(uint64_t address);
  uint32_t read32(uint64_t address);
  void write8(uint64_t address, uint8_t value);
  void write32(uint64_t address, uint32_t value);

  // Refuses an access without touching any device (used for accesses outside every window).
  void refuse(const BusRefusal& refusal);
  uint64_t refused_count() const;
  void set_refusal_handler(RefusalHandler handler);

  // Detaches every device, removes factories and the handler, zeroes the count (tests).
  void reset();

  struct State;

 private:
  friend RegisterBus& register_bus();
  RegisterBus();
  std::shared_ptr<State> state_;
  static inline constinit std::atomic<uint64_t> generation_{1};  // one bus per process
};

// The process's bus.
RegisterBus& register_bus();

}  // namespace plat
