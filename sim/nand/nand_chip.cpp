// The chip's register protocol: command, address and data cycles.
#include "nand_chip.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "nand_geometry.h"
#include "nand_timing.h"
#include "platform/sys/control_lines.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/process.h"

namespace sim::nand {
namespace {

namespace cmd {
// 0x00 has two uses. Followed by four address cycles and 0x30 it reads a page; followed directly
// by data reads it returns from the status byte to the output of the page already loaded.
constexpr uint8_t kRead = 0x00;
constexpr uint8_t kReadConfirm = 0x30;
constexpr uint8_t kRandomOut = 0x05;
constexpr uint8_t kRandomOutConfirm = 0xE0;
constexpr uint8_t kProgram = 0x80;
constexpr uint8_t kRandomIn = 0x85;
constexpr uint8_t kProgramConfirm = 0x10;
constexpr uint8_t kErase = 0x60;
constexpr uint8_t kEraseConfirm = 0xD0;
constexpr uint8_t kReadStatus = 0x70;
constexpr uint8_t kReset = 0xFF;
}  // namespace cmd

namespace status {
constexpr uint8_t kFail = 0x01;
// Both bits come and go together in status_byte, so a driver may poll either one.
constexpr uint8_t kReady = 0x40 | 0x20;  // device ready and array ready
constexpr uint8_t kNotProtected = 0x80;
}  // namespace status

static_assert(std::endian::native == std::endian::little,
              "a 32-bit data cycle moves the register's bytes in memory order");

// Marks the calling thread as the owner of a data transfer.
constinit thread_local char t_owner_token = 0;

constexpr int kPageAddressCycles = 4;    // two column bytes, two row bytes
constexpr int kColumnAddressCycles = 2;
constexpr int kBlockAddressCycles = 2;

enum class Phase {
  kIdle,
  kStatus,             // data reads return the status byte
  kReadAddress,        // after 0x00: address cycles, or data reads that resume output
  kReadData,           // data reads stream the data register
  kRandomOutAddress,   // after 0x05
  kProgramAddress,     // after 0x80
  kProgramData,        // data writes fill the data register
  kRandomInAddress,    // after 0x85
  kEraseAddress,       // after 0x60
};

// What Reset clears.
struct Cycles {
  // The phase decides what the next address or data cycle means. Commands set it, and for programs
  // the last address cycle moves it on by itself.
  Phase phase = Phase::kIdle;
  std::array<uint8_t, kPageAddressCycles> addr{};
  int addr_count = 0;
  int addr_expected = 0;
  bool page_loaded = false;   // the data register holds a page read (data output is possible)
  bool program_open = false;  // a Page Program has its address and takes data
  uint32_t row = 0;
  uint32_t column = 0;
  // Outcome of the last program or erase. It stays in the status byte until the next such
  // operation or a Reset; a page read does not clear it.
  bool failed = false;
  // Status bytes still to be returned without the ready bits. Only status_byte counts it down, and
  // no other cycle waits for it.
  uint32_t busy_left = 0;
  bool dead = false;          // power was cut

  // Bytes of the previous address stay in addr; addr_count tells how many belong to the new one.
  void start_address(Phase p, int cycles) {
    phase = p;
    addr_count = 0;
    addr_expected = cycles;
  }
  uint32_t column_address() const { return addr[0] | uint32_t{addr[1]} << 8; }
  // `first` is 2 for a page address, where two column bytes come before the row, and 0 for an
  // erase, which sends row bytes only. The low byte comes first: 0x41, 0x01 is row 0x0141, or 321.
  uint32_t row_address(int first) const { return addr[first] | uint32_t{addr[first + 1]} << 8; }
};

}  // namespace

// The data register is plain memory that Reset leaves alone: no cycle can read it before a
// page read or a program start fills it again.
struct NandChip::Registers : Cycles {
  std::array<uint8_t, kPageBytes> data{};
  // The data register holds page `held_row` as the array was in `held_generation` (a page
  // read again unchanged, as the driver does once for each part of a sector, is not copied
  // again).
  uint32_t held_row = UINT32_MAX;
  // Compared with the generation of the array, so a program, an erase or new faults make the held
  // copy stale without touching this register.
  uint64_t held_generation = 0;
};

std::shared_ptr<NandChip> NandChip::open(const std::filesystem::path& image, Options options,
                                         std::string* error) {
  // read_only wins when both options are set.
  auto mode = options.read_only       ? NandImage::Mode::kReadOnly
              : options.copy_on_write ? NandImage::Mode::kCopyOnWrite
                                      : NandImage::Mode::kReadWrite;
  auto file = NandImage::open(image, mode, error);
  if (!file) return nullptr;
  return std::shared_ptr<NandChip>(new NandChip(std::move(file), std::move(options)));
}

NandChip::NandChip(std::unique_ptr<NandImage> image, Options options)
    : array_(std::move(image), options.faults),
      options_(std::move(options)),
      regs_(std::make_unique<Registers>()) {
  // The faults in force are those inside array_; a later set_faults leaves options_.faults as it
  // was.
  if (options_.before_operation) array_.set_before_operation(options_.before_operation);
}

// --- bus accesses -------------------------------------------------------------------------

inline bool NandChip::fast_read32(uint32_t offset, uint32_t* value) {
  // The shortcut works without the mutex and is open only to the thread that made the latest
  // locked access: settle_locked stored the address of its t_owner_token, and that address differs
  // in every thread. All others get false and take the locked path.
  if (offset != kDataPort || owner_.load(std::memory_order_relaxed) != &t_owner_token) return false;
  Registers& r = *regs_;
  // The whole word has to fit. A word that crosses the end of the page goes to the locked path,
  // which fills the missing bytes with 0xFF.
  if (r.phase != Phase::kReadData || r.column > kPageBytes - 4) return false;
  std::memcpy(value, r.data.data() + r.column, 4);
  r.column += 4;
  // counters_ belongs to the mutex, so these bytes gather in a counter of their own until
  // settle_locked adds them and charges their bus time.
  owner_bytes_out_.store(owner_bytes_out_.load(std::memory_order_relaxed) + 4, std::memory_order_relaxed);
  return true;
}

inline bool NandChip::fast_write32(uint32_t offset, uint32_t value) {
  if (offset != kDataPort || owner_.load(std::memory_order_relaxed) != &t_owner_token) return false;
  Registers& r = *regs_;
  // In any other phase the locked path takes the word and reports the protocol error.
  if (r.phase != Phase::kProgramData || r.column > kPageBytes - 4) return false;
  std::memcpy(r.data.data() + r.column, &value, 4);
  r.column += 4;
  owner_bytes_in_.store(owner_bytes_in_.load(std::memory_order_relaxed) + 4, std::memory_order_relaxed);
  return true;
}

size_t NandChip::fast_read_words(uint32_t offset, uint32_t* values, size_t count) {
  if (offset != kDataPort || owner_.load(std::memory_order_relaxed) != &t_owner_token) return 0;
  Registers& r = *regs_;
  if (r.phase != Phase::kReadData || r.column > kPageBytes - 4) return 0;
  // Takes whole words only: with 10 bytes left and 8 words wanted, n is 2, and the last 2 bytes
  // are left to the locked path.
  const size_t n = std::min<size_t>(count, (kPageBytes - r.column) / 4);
  std::memcpy(values, r.data.data() + r.column, n * 4);
  r.column += static_cast<uint32_t>(n * 4);
  owner_bytes_out_.store(owner_bytes_out_.load(std::memory_order_relaxed) + n * 4, std::memory_order_relaxed);
  return n;
}

size_t NandChip::fast_write_words(uint32_t offset, const uint32_t* values, size_t count) {
  if (offset != kDataPort || owner_.load(std::memory_order_relaxed) != &t_owner_token) return 0;
  Registers& r = *regs_;
  if (r.phase != Phase::kProgramData || r.column > kPageBytes - 4) return 0;
  // At least 1 when count is not 0, because the test above left room for a word. The callers can
  // therefore read 0 as "shortcut closed".
  const size_t n = std::min<size_t>(count, (kPageBytes - r.column) / 4);
  std::memcpy(r.data.data() + r.column, values, n * 4);
  r.column += static_cast<uint32_t>(n * 4);
  owner_bytes_in_.store(owner_bytes_in_.load(std::memory_order_relaxed) + n * 4, std::memory_order_relaxed);
  return n;
}

// A word the shortcut cannot move goes through the locked path, which may open the
// shortcut for the words after it (the first data read after Read Status, for one).
void NandChip::read32_repeat(uint32_t offset, uint32_t* values, size_t count) {
  // Each round moves either n words or one locked word, so the loop comes to an end even if the
  // shortcut never opens.
  for (size_t i = 0; i < count;) {
    const size_t n = fast_read_words(offset, values + i, count - i);
    if (n == 0) values[i++] = locked_read32(offset);
    i += n;
  }
}

void NandChip::write32_repeat(uint32_t offset, const uint32_t* values, size_t count) {
  for (size_t i = 0; i < count;) {
    const size_t n = fast_write_words(offset, values + i, count - i);
    if (n == 0) locked_write32(offset, values[i++]);
    i += n;
  }
}

uint8_t NandChip::read8(uint32_t offset) {
  std::lock_guard lock(mutex_);
  counters_.device_time_ns += timing::kBusCycleNs;
  uint8_t v = 0xFF;
  if (offset != kDataPort) {
    protocol_error("read of a write-only register", offset);
  } else {
    v = data_out();
    trace(BusCycle::Kind::kDataOut, 8, v);
  }
  settle_locked();
  return v;
}

uint32_t NandChip::read32(uint32_t offset) {
  uint32_t v = 0;
  if (fast_read32(offset, &v)) return v;
  return locked_read32(offset);
}

uint32_t NandChip::locked_read32(uint32_t offset) {
  std::lock_guard lock(mutex_);
  counters_.device_time_ns += 4 * timing::kBusCycleNs;
  uint32_t v = 0;
  if (offset != kDataPort) {
    protocol_error("read of a write-only register", offset);
    v = 0xFFFFFFFFu;
  } else {
    // The low byte comes first: 0x11, 0x22, 0x33, 0x44 give 0x44332211, as the memcpy of the
    // shortcut does. In the status phase each of the four bytes is a status read of its own, so
    // with busy_left at 2 the lower two lack the ready bits and the upper two have them.
    for (int i = 0; i < 4; ++i) v |= uint32_t{data_out()} << (8 * i);
    trace(BusCycle::Kind::kDataOut, 32, v);
  }
  settle_locked();
  return v;
}

void NandChip::write8(uint32_t offset, uint8_t value) {
  {
    std::lock_guard lock(mutex_);
    counters_.device_time_ns += timing::kBusCycleNs;
    switch (offset) {
      case kCommandReg:
        trace(BusCycle::Kind::kCommand, 8, value);
        command(value);
        break;
      case kAddressReg:
        trace(BusCycle::Kind::kAddress, 8, value);
        address(value);
        break;
      case kDataPort:
        trace(BusCycle::Kind::kDataIn, 8, value);
        data_in(value);
        break;
      default:
        protocol_error("write to no register", offset);
    }
    settle_locked();
  }
  // Runs after the lock is released, because notify_power_cut takes the mutex itself and the
  // handler may call back into the chip.
  if (power_cut_pending_.load(std::memory_order_acquire)) notify_power_cut();
}

void NandChip::write32(uint32_t offset, uint32_t value) {
  if (!fast_write32(offset, value)) locked_write32(offset, value);
}

// Needs no look at a pending power cut: a 32-bit write never reaches command(), where programs and
// erases run.
void NandChip::locked_write32(uint32_t offset, uint32_t value) {
  std::lock_guard lock(mutex_);
  counters_.device_time_ns += 4 * timing::kBusCycleNs;
  if (offset != kDataPort) {
    protocol_error("32-bit write to an 8-bit register", offset);
  } else {
    trace(BusCycle::Kind::kDataIn, 32, value);
    for (int i = 0; i < 4; ++i) data_in(static_cast<uint8_t>(value >> (8 * i)));
  }
  settle_locked();
}

// Ends every locked access and needs the mutex held. It brings in what the shortcut moved since
// the last one, so both paths cost the same: one bus cycle for each byte.
void NandChip::settle_locked() {
  auto take = [](std::atomic<uint64_t>& n) {
    // The plain load spares the exchange in the common case that nothing was moved.
    return n.load(std::memory_order_relaxed) ? n.exchange(0, std::memory_order_relaxed) : 0;
  };
  const uint64_t in = take(owner_bytes_in_);
  const uint64_t out = take(owner_bytes_out_);
  counters_.data_bytes_in += in;
  counters_.data_bytes_out += out;
  counters_.device_time_ns += (in + out) * timing::kBusCycleNs;
  // Makes the calling thread the owner. While tracing there is none, so that each cycle gets
  // recorded; after a power cut there is none either, so that reads give 0x00 and writes are
  // dropped.
  owner_.store(tracing_ || regs_->dead ? nullptr : &t_owner_token, std::memory_order_relaxed);
}

// --- cycles ---------------------------------------------------------------------------------

void NandChip::command(uint8_t code) {
  Registers& r = *regs_;
  // Without power even Reset is ignored; only restore_power brings the chip back.
  if (r.dead) return;
  ++counters_.command_cycles;
  // Also true when no address was asked for, since both counts are then 0. The confirm commands
  // therefore test the phase as well.
  const bool complete = r.addr_count == r.addr_expected;
  switch (code) {
    case cmd::kReset:
      // Assigns the base part only. The held page and its row survive, so reading the same page
      // after a Reset still needs no copy.
      static_cast<Cycles&>(r) = Cycles{};
      ++counters_.resets;
      counters_.device_time_ns += timing::kResetNs;
      // Has to follow the assignment above, which sets it to 0.
      r.busy_left = array_.faults().busy_polls;
      break;
    case cmd::kReadStatus:
      // Leaves the column and page_loaded alone, which lets a later 0x00 take up the output again.
      r.phase = Phase::kStatus;
      break;
    case cmd::kRead:
      // Gives up an open program, but keeps page_loaded: without an address this command means
      // "resume output".
      r.program_open = false;
      r.start_address(Phase::kReadAddress, kPageAddressCycles);
      break;
    case cmd::kReadConfirm:
      if (r.phase != Phase::kReadAddress || !complete)
        return protocol_error("Read Page confirm without a page address", code);
      r.row = r.row_address(2);
      r.column = r.column_address();
      // A page already held skips only the copy. It still counts as a page read and takes the full
      // read time below.
      if (r.held_row != r.row || r.held_generation != array_.generation()) {
        array_.read_page(r.row, r.data.data());
        r.held_row = r.row;
        r.held_generation = array_.generation();
      }
      r.page_loaded = true;
      r.phase = Phase::kReadData;
      ++counters_.page_reads;
      counters_.device_time_ns += timing::kPageReadNs;
      r.busy_left = array_.faults().busy_polls;
      break;
    case cmd::kRandomOut:
      // Moves only the column within the data register, so a page has to be there; the array is
      // not read again.
      if (!r.page_loaded) return protocol_error("Random Data Output without a page read", code);
      r.start_address(Phase::kRandomOutAddress, kColumnAddressCycles);
      break;
    case cmd::kRandomOutConfirm:
      if (r.phase != Phase::kRandomOutAddress || !complete)
        return protocol_error("Random Data Output confirm without a column", code);
      r.column = r.column_address();
      r.phase = Phase::kReadData;
      break;
    case cmd::kProgram:
      // Bytes the driver does not send stay 0xFF, and since programming is an AND they leave the
      // stored bits as they are.
      r.data.fill(0xFF);
      // The register no longer matches a stored page. Without this, a read of the row held before
      // could return program data. UINT32_MAX cannot be a row, as a row has only 16 bits.
      r.held_row = UINT32_MAX;
      r.page_loaded = false;
      r.program_open = false;
      r.start_address(Phase::kProgramAddress, kPageAddressCycles);
      break;
    case cmd::kRandomIn:
      if (!r.program_open) return protocol_error("Random Data Input outside a Page Program", code);
      r.start_address(Phase::kRandomInAddress, kColumnAddressCycles);
      break;
    case cmd::kProgramConfirm: {
      if (!r.program_open || r.phase != Phase::kProgramData)
        return protocol_error("Page Program confirm without an open program", code);
      bool enabled = plat::control_lines::level(plat::control_lines::kNandWriteEnable) &&
                     !array_.faults().write_protect;
      ++counters_.page_programs;
      counters_.device_time_ns += timing::kPageProgramNs;
      // Taken before the call, so that report_operation can tell whether the array counted the
      // operation.
      const uint64_t before = array_.modifying_operations();
      auto result = array_.program_page(r.row, r.data.data(), enabled);
      // A power cut is not counted here, though the status byte shows it as a failure.
      if (result == NandArray::Result::kFail) ++counters_.program_failures;
      r.program_open = false;
      r.phase = Phase::kIdle;
      after_operation(result, "page program");
      report_operation(before, false, r.row, result);
      break;
    }
    case cmd::kErase:
      // The loaded page can no longer be resumed or addressed; output needs a new page read.
      r.page_loaded = false;
      r.program_open = false;
      r.start_address(Phase::kEraseAddress, kBlockAddressCycles);
      break;
    case cmd::kEraseConfirm: {
      if (r.phase != Phase::kEraseAddress || !complete)
        return protocol_error("Block Erase confirm without a block address", code);
      bool enabled = plat::control_lines::level(plat::control_lines::kNandWriteEnable) &&
                     !array_.faults().write_protect;
      ++counters_.block_erases;
      counters_.device_time_ns += timing::kBlockEraseNs;
      const uint64_t before = array_.modifying_operations();
      // The division drops the page part, so a row address anywhere in the block selects it. The
      // report below names its first page.
      const uint32_t block = r.row_address(0) / kPagesPerBlock;
      auto result = array_.erase_block(block, enabled);
      if (result == NandArray::Result::kFail) ++counters_.erase_failures;
      r.phase = Phase::kIdle;
      after_operation(result, "block erase");
      report_operation(before, true, block * kPagesPerBlock, result);
      break;
    }
    default:
      protocol_error("unknown command", code);
  }
}

void NandChip::address(uint8_t value) {
  Registers& r = *regs_;
  if (r.dead) return;
  ++counters_.address_cycles;
  bool collecting = r.phase == Phase::kReadAddress || r.phase == Phase::kRandomOutAddress ||
                    r.phase == Phase::kProgramAddress || r.phase == Phase::kRandomInAddress ||
                    r.phase == Phase::kEraseAddress;
  if (!collecting || r.addr_count >= r.addr_expected)
    return protocol_error("unexpected address cycle", value);
  r.addr[r.addr_count++] = value;
  // A page read, a Random Data Output and an erase wait here for their confirm command. Page
  // Program and Random Data Input have none after the address, so their last address cycle opens
  // data input at once.
  if (r.addr_count < r.addr_expected) return;
  if (r.phase == Phase::kProgramAddress) {
    r.column = r.column_address();
    r.row = r.row_address(2);
    r.program_open = true;
    r.phase = Phase::kProgramData;
  } else if (r.phase == Phase::kRandomInAddress) {
    r.column = r.column_address();
    r.phase = Phase::kProgramData;
  }
}

uint8_t NandChip::data_out() {
  Registers& r = *regs_;
  if (r.dead) return 0x00;
  if (r.phase == Phase::kStatus) return status_byte();
  // Output goes on at the column where the status read broke in. With even one address cycle sent,
  // the command is a new read and waits for 0x30.
  if (r.phase == Phase::kReadAddress && r.addr_count == 0 && r.page_loaded)
    r.phase = Phase::kReadData;  // 0x00 after Read Status: back to data output
  if (r.phase != Phase::kReadData) {
    protocol_error("data read outside data output", 0);
    return 0xFF;
  }
  ++counters_.data_bytes_out;
  // Reading past the spare area is allowed and gives 0xFF, while data_in rejects a write there.
  uint32_t column = r.column++;
  return column < kPageBytes ? r.data[column] : 0xFF;
}

void NandChip::data_in(uint8_t value) {
  Registers& r = *regs_;
  if (r.dead) return;
  if (r.phase != Phase::kProgramData) return protocol_error("data write outside data input", value);
  if (r.column >= kPageBytes) return protocol_error("data write past the spare area", value);
  ++counters_.data_bytes_in;
  r.data[r.column++] = value;
}

uint8_t NandChip::status_byte() {
  Registers& r = *regs_;
  ++counters_.status_reads;
  uint8_t s = 0;
  if (plat::control_lines::level(plat::control_lines::kNandWriteEnable) &&
      !array_.faults().write_protect)
    s |= status::kNotProtected;
  if (r.failed) s |= status::kFail;
  // Returns before the countdown, so busy_left is still whole when this fault is taken away.
  if (array_.faults().never_ready) return s;
  // With busy_polls at 2, the first two status bytes lack the ready bits and the third has them.
  // The fail bit shows from the first.
  if (r.busy_left > 0) {
    --r.busy_left;
    return s;
  }
  return s | status::kReady;
}

void NandChip::after_operation(NandArray::Result result, const char* what) {
  Registers& r = *regs_;
  r.failed = result != NandArray::Result::kPass;
  r.busy_left = array_.faults().busy_polls;
  if (result != NandArray::Result::kPowerCut) return;
  r.dead = true;
  // The interrupted operation is already counted, hence the minus one: a cut in the very first
  // operation says "after 0".
  power_cut_ = std::string("power cut during ") + what + " after " +
               std::to_string(array_.modifying_operations() - 1) + " flash operations";
  // Set last: the release pairs with the acquire in write8, which then leads to a filled reason.
  power_cut_pending_.store(true, std::memory_order_release);
}

void NandChip::report_operation(uint64_t counted_before, bool erase, uint32_t row, NandArray::Result result) {
  // An unchanged count means the array turned the operation away before it began, for write
  // protection or a read-only image. The index passed on is the one the before_operation hook saw.
  if (!options_.on_operation || array_.modifying_operations() == counted_before) return;
  // Runs with mutex_ held, unlike the power-cut handler, so a slow callback holds up the locked
  // accesses of other threads.
  options_.on_operation(FlashOperation{counted_before, erase, row, result == NandArray::Result::kPass,
                                       counters_.device_time_ns});
}

// Records the mistake and changes no protocol state: the callers leave the phase as it was, so the
// driver can go on with a valid cycle.
void NandChip::protocol_error(const char* what, uint32_t value) {
  ++counters_.protocol_errors;
  char line[120];
  std::snprintf(line, sizeof line, "[nand] protocol error: %s (0x%02X)", what, value);
  plat::debug_log::write_line(line);
}

void NandChip::trace(BusCycle::Kind kind, uint8_t width, uint32_t value) {
  if (tracing_) trace_.push_back({kind, width, value});
}

void NandChip::notify_power_cut() {
  std::string reason;
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    // Two threads can both see the pending flag. The first one takes the reason, and the second
    // finds it empty and leaves, so the handler runs once per cut.
    if (power_cut_.empty()) return;
    reason.swap(power_cut_);
    power_cut_pending_.store(false, std::memory_order_relaxed);
    handler = options_.on_power_cut;
  }
  plat::debug_log::write_line("[nand] " + reason);
  if (handler)
    handler(reason);
  else
    plat::process::exit(0, reason);
}

// --- for tests and tools --------------------------------------------------------------------

NandCounters NandChip::counters() const {
  std::lock_guard lock(mutex_);
  // Adds the shortcut's bytes to a copy only; folding them in for good is left to settle_locked.
  NandCounters c = counters_;
  const uint64_t in = owner_bytes_in_.load(std::memory_order_relaxed);
  const uint64_t out = owner_bytes_out_.load(std::memory_order_relaxed);
  c.data_bytes_in += in;
  c.data_bytes_out += out;
  c.device_time_ns += (in + out) * timing::kBusCycleNs;
  return c;
}

void NandChip::reset_counters() {
  std::lock_guard lock(mutex_);
  counters_ = NandCounters{};
  // Bytes not yet settled have to go too, or the next locked access would add them to the fresh
  // counters.
  owner_bytes_in_.store(0, std::memory_order_relaxed);
  owner_bytes_out_.store(0, std::memory_order_relaxed);
}

NandFaults NandChip::faults() const {
  std::lock_guard lock(mutex_);
  return array_.faults();
}

void NandChip::set_faults(NandFaults faults) {
  std::lock_guard lock(mutex_);
  // Starts a new generation, so the next page read copies again and shows the new bit flips. The
  // operation count goes on, so a new power_cut_after counts from the opening of the chip.
  array_.set_faults(std::move(faults));
}

void NandChip::image_changed() {
  std::lock_guard lock(mutex_);
  array_.image_changed();
}

bool NandChip::powered() const {
  std::lock_guard lock(mutex_);
  return !regs_->dead;
}

// Starts the registers afresh, as after opening. The half-done program or erase stays in the
// image, and the bad blocks stay bad.
void NandChip::restore_power() {
  std::lock_guard lock(mutex_);
  NandFaults faults = array_.faults();
  faults.power_cut_after.reset();
  array_.set_faults(std::move(faults));
  *regs_ = Registers{};
  power_cut_.clear();
}

void NandChip::set_trace(bool on) {
  std::lock_guard lock(mutex_);
  tracing_ = on;
  trace_.clear();
  // Closes the shortcut at once, since its words would be missing from the trace. After tracing
  // ends, the next locked access opens it again.
  if (on) owner_.store(nullptr, std::memory_order_relaxed);
}

std::vector<BusCycle> NandChip::take_trace() {
  std::lock_guard lock(mutex_);
  std::vector<BusCycle> taken;
  // Leaves an empty list behind; recording goes on if it was on.
  taken.swap(trace_);
  return taken;
}

void NandChip::read_raw(uint32_t row, uint8_t* page) const {
  std::lock_guard lock(mutex_);
  // Goes past read_page, so the injected bit flips do not show, and the data register, the
  // counters and the device time stay untouched.
  const uint8_t* stored = array_.image().page(row);
  std::copy(stored, stored + kPageBytes, page);
}

bool NandChip::physically_bad(uint32_t block) const {
  std::lock_guard lock(mutex_);
  return array_.physically_bad(block);
}

void NandChip::sync() {
  std::lock_guard lock(mutex_);
  array_.image().sync();
}

}  // namespace sim::nand
