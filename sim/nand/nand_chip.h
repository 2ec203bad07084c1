// A register-level model of the large-page NAND chip behind the interface registers:
// command, address and data cycles of Reset, Read Status, Read Page, Random Data Output,
// Page Program, Random Data Input and Block Erase, over a file-backed array.
//
// Status byte: 0x40 and 0x20 ready, 0x01 the last program or erase failed, 0x80 not write
// protected (control line 134 high). Erase and program fail while line 134 is low.
// Cycles the chip does not expect are counted as protocol errors and logged.
//
// Locking: command and address cycles, 8-bit accesses and the calls for tests and tools take
// the chip's mutex. The thread that gave the last command owns the data transfer it opened:
// its 32-bit data cycles in the middle of a page move through the data register without the
// lock (another thread's go through the locked path, and tracing turns the shortcut off).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nand_array.h"
#include "nand_counters.h"
#include "nand_faults.h"
#include "platform/sys/register_bus.h"

namespace sim::nand {

// One bus cycle as the chip saw it (tests check the driver's protocol with these).
struct BusCycle {
  enum class Kind { kCommand, kAddress, kDataIn, kDataOut };
  Kind kind = Kind::kCommand;
  uint8_t width = 8;   // 8 or 32
  uint32_t value = 0;
  bool operator==(const BusCycle&) const = default;
};

// One erase or program as the power cut counts it (sweeps replay updates by these).
struct FlashOperation {
  uint64_t index = 0;           // 0 for the first erase or program since the chip was opened
  bool erase = false;
  uint32_t row = 0;             // the page programmed, or the first page of the block erased
  bool passed = false;
  uint64_t device_time_ns = 0;  // the chip's device time once the operation is done
};

class NandChip : public plat::BusDevice {
 public:
  struct Options {
    bool read_only = false;  // open the image read-only: erase and program fail
    bool copy_on_write = false;  // changes stay in memory; the image file is never written
    // Called after every counted erase and program, with the chip's lock held (it must not
    // call the chip).
    std::function<void(const FlashOperation&)> on_operation;
    NandFaults faults;
    // Called with the chip's lock held before every counted erase and program, with its index;
    // it may change the faults from that operation on (power_cut_after = index cuts this one,
    // erase_fail and program_fail take effect at once). It must not call the chip.
    std::function<void(uint64_t index, NandFaults& faults)> before_operation;
    // Called, outside any lock, when an injected power cut happens; the default ends the
    // program as a power-off (plat::process::exit with status 0).
    std::function<void(const std::string& reason)> on_power_cut;
  };

  // Opens the image (creating an erased one when missing, unless read-only).
  static std::shared_ptr<NandChip> open(const std::filesystem::path& image, Options options,
                                        std::string* error);

  uint8_t read8(uint32_t offset) override;
  uint32_t read32(uint32_t offset) override;
  void write8(uint32_t offset, uint8_t value) override;
  void write32(uint32_t offset, uint32_t value) override;
  void read32_repeat(uint32_t offset, uint32_t* values, size_t count) override;
  void write32_repeat(uint32_t offset, const uint32_t* values, size_t count) override;

  NandCounters counters() const;
  void reset_counters();
  NandFaults faults() const;
  void set_faults(NandFaults faults);
  // The image's file was changed outside the chip (through another mapping of it): no page
  // held in the data register is taken for the array's again.
  void image_changed();
  // False after a power cut: the chip then answers nothing (status never ready).
  bool powered() const;
  // The power comes back after a cut: the chip is reset and the cut is no longer due.
  void restore_power();

  void set_trace(bool on);
  std::vector<BusCycle> take_trace();

  // The page as stored, without faults, timing or counters (tools and tests).
  void read_raw(uint32_t row, uint8_t* page) const;
  bool physically_bad(uint32_t block) const;
  void sync();

  struct Registers;  // the chip's internal state (nand_chip.cpp)

 private:
  NandChip(std::unique_ptr<NandImage> image, Options options);

  // The owner's 32-bit data cycles inside the page; false when the cycle needs the locked path.
  bool fast_read32(uint32_t offset, uint32_t* value);
  bool fast_write32(uint32_t offset, uint32_t value);
  // The same for up to `count` words at once; the words moved.
  size_t fast_read_words(uint32_t offset, uint32_t* values, size_t count);
  size_t fast_write_words(uint32_t offset, const uint32_t* values, size_t count);
  uint32_t locked_read32(uint32_t offset);
  void locked_write32(uint32_t offset, uint32_t value);
  // After a locked cycle: the counts of the owner's lock-free cycles join counters_, and the
  // calling thread owns the transfer from now on (unless tracing or dead).
  void settle_locked();

  // Each handles one byte cycle with mutex_ held; a power cut is left in power_cut_.
  void command(uint8_t code);
  void address(uint8_t value);
  uint8_t data_out();
  void data_in(uint8_t value);
  uint8_t status_byte();
  void protocol_error(const char* what, uint32_t value);
  void trace(BusCycle::Kind kind, uint8_t width, uint32_t value);
  void after_operation(NandArray::Result result, const char* what);
  void report_operation(uint64_t counted_before, bool erase, uint32_t row, NandArray::Result result);
  void notify_power_cut();

  mutable std::mutex mutex_;
  NandArray array_;
  Options options_;
  std::unique_ptr<Registers> regs_;
  NandCounters counters_;
  bool tracing_ = false;
  std::vector<BusCycle> trace_;
  std::string power_cut_;  // reason, until it is announced
  std::atomic<bool> power_cut_pending_{false};
  // The thread whose data cycles skip the lock, and what those cycles moved since the last
  // locked cycle (written by that thread alone).
  std::atomic<const void*> owner_{nullptr};
  std::atomic<uint64_t> owner_bytes_in_{0};
  std::atomic<uint64_t> owner_bytes_out_{0};
};

}  // namespace sim::nand
