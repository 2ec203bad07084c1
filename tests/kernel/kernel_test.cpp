// Kernel services: kernel mode, I/O space windows, the register bus rules, KernelIoControl.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core.h"
#include "platform/kernel.h"
#include "platform/sys/control_lines.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/process.h"
#include "platform/sys/register_bus.h"

namespace {

// Remembers every access that reaches it.
class RecordingDevice : public plat::BusDevice {
 public:
  // One bus cycle as the device saw it. The offset counts from the start of the attached range,
  // not from the mapped window, and value stays 0 for reads. The defaulted comparison lets a test
  // check a whole log, order included, against one expected vector.
  struct Access {
    bool write;
    unsigned width;
    uint32_t offset;
    uint32_t value;
    bool operator==(const Access&) const = default;
  };
  uint8_t read8(uint32_t offset) override {
    log.push_back({false, 8, offset, 0});
    // The answer depends on the offset, so the value alone shows which register was read: offset 0
    // gives 0x40.
    return static_cast<uint8_t>(0x40 + offset);
  }
  uint32_t read32(uint32_t offset) override {
    log.push_back({false, 32, offset, 0});
    // Same idea for words: offset 4 gives 0x1234567C, offset 8 gives 0x12345680.
    return 0x12345678u + offset;
  }
  void write8(uint32_t offset, uint8_t value) override { log.push_back({true, 8, offset, value}); }
  void write32(uint32_t offset, uint32_t value) override { log.push_back({true, 32, offset, value}); }
  std::vector<Access> log;
};

// Physical address of the test device. Refusals report addresses in this space, so a write at
// window offset 0x10 is reported at 0x9C000010.
constexpr uint64_t kBase = 0x9C000000;

PHYSICAL_ADDRESS Physical(uint64_t address) {
  PHYSICAL_ADDRESS p;
  p.QuadPart = static_cast<LONGLONG>(address);
  return p;
}

class KernelTest : public ::testing::Test {
 protected:
  // The bus and the control lines are shared by the whole process, so they are reset before and
  // after every test.
  void SetUp() override {
    plat::debug_log::set_quiet(true);
    plat::register_bus().reset();
    plat::control_lines::reset();
    device_ = std::make_shared<RecordingDevice>();
  }
  void TearDown() override {
    // Kernel mode sticks to the thread, and the tests run one after another on the same one.
    // Without this a test that ends in kernel mode would hand it to the next.
    SetKMode(FALSE);
    plat::register_bus().reset();
    plat::control_lines::reset();
    // The handler set by the reboot test captures a local vector by reference, which no longer
    // exists once the test body has returned.
    plat::process::set_exit_handler(nullptr);
    plat::debug_log::set_quiet(false);
  }
  // Attaches the device first, because mapping a range without a device gives null. The pointer
  // may still be null on failure, so callers assert it before use.
  volatile UCHAR* Map() {
    EXPECT_TRUE(plat::register_bus().attach(kBase, 32, device_));
    return static_cast<volatile UCHAR*>(MmMapIoSpace(Physical(kBase), 32, FALSE));
  }
  std::shared_ptr<RecordingDevice> device_;
};

TEST_F(KernelTest, KernelModeBelongsToTheThreadAndSetKModeReturnsThePreviousMode) {
  EXPECT_FALSE(SetKMode(TRUE));
  EXPECT_TRUE(SetKMode(TRUE));
  // Starts as TRUE so that the check below passes only if the thread really wrote its own previous
  // mode.
  BOOL other = TRUE;
  std::thread([&] { other = SetKMode(FALSE); }).join();
  EXPECT_FALSE(other) << "a new thread starts in user mode";
  // The other thread's SetKMode(FALSE) did not touch this thread: it is still in kernel mode from
  // the two calls above.
  EXPECT_TRUE(SetKMode(FALSE));
  EXPECT_FALSE(SetKMode(FALSE));
}

TEST_F(KernelTest, RegistersInAMappedWindowReachTheDeviceAtTheirOffset) {
  volatile UCHAR* regs = Map();
  ASSERT_NE(regs, nullptr);
  // Only the register accesses need kernel mode; the mapping above was made without it.
  SetKMode(TRUE);
  WRITE_REGISTER_UCHAR(regs + 0x10, 0x70);
  EXPECT_EQ(READ_REGISTER_UCHAR(regs + 0x00), 0x40);
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(regs), 0xCAFEF00Du);
  EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(regs + 4)), 0x1234567Cu);
  using A = RecordingDevice::Access;
  // The log must hold exactly these four cycles in this order, so a split, merged or repeated
  // access would fail here as well as a wrong offset.
  EXPECT_EQ(device_->log, (std::vector<A>{{true, 8, 0x10, 0x70}, {false, 8, 0, 0},
                                          {true, 32, 0, 0xCAFEF00Du}, {false, 32, 4, 0}}));
  EXPECT_EQ(plat::register_bus().refused_count(), 0u);
}

TEST_F(KernelTest, AccessOutsideKernelModeIsRefusedLoudly) {
  volatile UCHAR* regs = Map();
  ASSERT_NE(regs, nullptr);
  std::vector<plat::BusRefusal> refusals;
  plat::register_bus().set_refusal_handler([&](const plat::BusRefusal& r) { refusals.push_back(r); });
  plat::debug_log::LineWaiter log;

  // A refused read still returns a value: all ones in the width of the access. Refused writes are
  // dropped.
  EXPECT_EQ(READ_REGISTER_UCHAR(regs), 0xFF);
  EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(regs)), 0xFFFFFFFFu);
  WRITE_REGISTER_UCHAR(regs + 0x10, 0x60);
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(regs), 1);

  EXPECT_TRUE(device_->log.empty()) << "nothing reaches the device";
  EXPECT_EQ(plat::register_bus().refused_count(), 4u);
  // Fatal, because the entries are indexed below. They follow the order of the accesses: [1] is
  // the 32-bit read, [2] the 8-bit write at offset 0x10.
  ASSERT_EQ(refusals.size(), 4u);
  EXPECT_TRUE(refusals[2].write);
  EXPECT_EQ(refusals[2].address, kBase + 0x10);
  EXPECT_EQ(refusals[1].width, 32u);
  EXPECT_TRUE(log.seen("[kernel] register write8 at 0x9C000010 refused: thread not in kernel mode"))
      << log.all_text();
}

TEST_F(KernelTest, BufferAccessesRepeatOneRegisterAndAreRefusedOneByOne) {
  volatile UCHAR* regs = Map();
  ASSERT_NE(regs, nullptr);
  // The buffer calls move through the memory buffer but stay on this one register. So all three
  // words read the same value, 0x12345678 + 8 = 0x12345680, and the log shows offset 8 six times.
  auto* port = reinterpret_cast<volatile ULONG*>(regs + 8);
  ULONG words[3] = {};
  const ULONG out[3] = {7, 8, 9};
  SetKMode(TRUE);
  READ_REGISTER_BUFFER_ULONG(port, words, 3);
  WRITE_REGISTER_BUFFER_ULONG(port, out, 3);
  EXPECT_EQ(words[0], 0x12345680u);
  EXPECT_EQ(words[2], 0x12345680u);
  using A = RecordingDevice::Access;
  EXPECT_EQ(device_->log, (std::vector<A>{{false, 32, 8, 0}, {false, 32, 8, 0}, {false, 32, 8, 0},
                                          {true, 32, 8, 7}, {true, 32, 8, 8}, {true, 32, 8, 9}}));
  SetKMode(FALSE);
  device_->log.clear();
  READ_REGISTER_BUFFER_ULONG(port, words, 3);
  WRITE_REGISTER_BUFFER_ULONG(port, out, 2);
  EXPECT_TRUE(device_->log.empty());
  EXPECT_EQ(words[1], 0xFFFFFFFFu);
  // Three reads and two writes make five refusals; a buffer call is not counted as one access.
  EXPECT_EQ(plat::register_bus().refused_count(), 5u) << "each access of a buffer is refused";
}

TEST_F(KernelTest, AccessOutsideEveryWindowIsRefused) {
  SetKMode(TRUE);
  // Ordinary memory, not a mapped window. The register call must not fall back to a plain read: it
  // gives 0xFF although the byte holds 1.
  UCHAR plain[4] = {1, 2, 3, 4};
  plat::debug_log::LineWaiter log;
  EXPECT_EQ(READ_REGISTER_UCHAR(plain), 0xFF);
  EXPECT_EQ(plain[0], 1);
  EXPECT_EQ(plat::register_bus().refused_count(), 1u);
  EXPECT_TRUE(log.seen("address outside every mapped window"));
}

TEST_F(KernelTest, UnmappedWindowNoLongerReachesTheDevice) {
  volatile UCHAR* regs = Map();
  ASSERT_NE(regs, nullptr);
  SetKMode(TRUE);
  // The cast drops volatile for the call. The old pointer is used again below on purpose: it must
  // now be refused like any unmapped address.
  MmUnmapIoSpace(const_cast<UCHAR*>(regs), 32);
  WRITE_REGISTER_UCHAR(regs + 0x10, 0xFF);
  EXPECT_TRUE(device_->log.empty());
  EXPECT_EQ(plat::register_bus().refused_count(), 1u);
}

// A window keeps no device of its own: what is attached at its physical range when an access
// happens serves it, on every thread, and only in that thread's kernel mode.
TEST_F(KernelTest, AMappedWindowReachesWhateverIsAttachedNowAndChecksKernelModeEveryTime) {
  volatile UCHAR* regs = Map();
  ASSERT_NE(regs, nullptr);
  SetKMode(TRUE);
  WRITE_REGISTER_UCHAR(regs + 0x10, 1);
  // Detaching takes away the device but leaves the window mapped, so regs can be used again as
  // soon as something else is attached there.
  ASSERT_TRUE(plat::register_bus().detach(kBase));
  WRITE_REGISTER_UCHAR(regs + 0x10, 2);
  EXPECT_EQ(plat::register_bus().refused_count(), 1u) << "no device attached";
  auto second = std::make_shared<RecordingDevice>();
  // The new device covers only bytes 8 to 31 of the window and counts offsets from its own start:
  // window offset 0x10 becomes 0x08, 0x14 becomes 0x0C, and 0x04 lies below it and is refused.
  ASSERT_TRUE(plat::register_bus().attach(kBase + 8, 24, second));
  WRITE_REGISTER_UCHAR(regs + 0x10, 3);
  EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(regs + 0x14)), 0x12345678u + 0x0C);
  WRITE_REGISTER_UCHAR(regs + 0x04, 4);
  EXPECT_EQ(plat::register_bus().refused_count(), 2u) << "below the new device's range";
  using A = RecordingDevice::Access;
  EXPECT_EQ(device_->log, (std::vector<A>{{true, 8, 0x10, 1}}));
  EXPECT_EQ(second->log, (std::vector<A>{{true, 8, 0x08, 3}, {false, 32, 0x0C, 0}}));

  SetKMode(FALSE);
  WRITE_REGISTER_UCHAR(regs + 0x10, 5);
  EXPECT_EQ(plat::register_bus().refused_count(), 3u) << "user mode after kernel mode";
  // Of the three writes in this thread only the middle one is in kernel mode, so the refusals go
  // from 3 to 5 and the device gets just the value 7.
  std::thread([&] {
    WRITE_REGISTER_UCHAR(regs + 0x10, 6);  // a new thread starts in user mode
    SetKMode(TRUE);
    WRITE_REGISTER_UCHAR(regs + 0x10, 7);
    SetKMode(FALSE);
    WRITE_REGISTER_UCHAR(regs + 0x10, 8);
  }).join();
  EXPECT_EQ(plat::register_bus().refused_count(), 5u);
  EXPECT_EQ(second->log.back(), (A{true, 8, 0x08, 7}));
  EXPECT_EQ(second->log.size(), 3u);
}

TEST_F(KernelTest, MappingNeedsADeviceForTheWholeRange) {
  // Clears the thread's last error so that the code checked below must come from the failed
  // mapping.
  SetLastError(0);
  EXPECT_EQ(MmMapIoSpace(Physical(kBase), 32, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(plat::register_bus().attach(kBase, 32, device_));
  // Starts inside the device but would end at byte 48 of a 32-byte range.
  EXPECT_EQ(MmMapIoSpace(Physical(kBase + 16), 32, FALSE), nullptr) << "runs past the device";
  EXPECT_EQ(MmMapIoSpace(Physical(kBase), 0, FALSE), nullptr);
  // A window may cover part of a device. Offsets still count from the device's start, so inner + 2
  // arrives as 16 + 2 = 18.
  volatile UCHAR* inner = static_cast<volatile UCHAR*>(MmMapIoSpace(Physical(kBase + 16), 8, FALSE));
  ASSERT_NE(inner, nullptr);
  SetKMode(TRUE);
  WRITE_REGISTER_UCHAR(inner + 2, 9);
  EXPECT_EQ(device_->log.back().offset, 18u);
  // Byte 31 is the last one of the attached range; sharing that single byte is enough to refuse
  // the new range.
  EXPECT_FALSE(plat::register_bus().attach(kBase + 31, 4, device_)) << "overlapping ranges";
}

TEST_F(KernelTest, FactoryMakesTheDeviceOnceWhenTheRangeIsFirstMapped) {
  int made = 0;
  // Registering the factory makes nothing yet. The first mapping of the range calls it and the
  // device stays attached, so the second mapping finds it and made stays at 1.
  plat::register_bus().set_factory(kBase, 32, [&]() -> std::shared_ptr<plat::BusDevice> {
    ++made;
    return device_;
  });
  EXPECT_EQ(made, 0);
  ASSERT_NE(MmMapIoSpace(Physical(kBase), 32, FALSE), nullptr);
  ASSERT_NE(MmMapIoSpace(Physical(kBase), 32, FALSE), nullptr);
  EXPECT_EQ(made, 1);

  // Drops the device made above; otherwise the next mapping would find it and never ask the new
  // factory.
  plat::register_bus().reset();
  plat::register_bus().set_factory(kBase, 32, [] { return std::shared_ptr<plat::BusDevice>(); });
  EXPECT_EQ(MmMapIoSpace(Physical(kBase), 32, FALSE), nullptr) << "the factory made nothing";
}

TEST_F(KernelTest, RebootRequestEndsTheProgramAsAReboot) {
  std::vector<std::pair<int, std::string>> exits;
  // Takes the place of ending the process, so the call returns here and the test can look at the
  // status and reason it would have ended with.
  plat::process::set_exit_handler([&](int status, const std::string& reason) {
    exits.emplace_back(status, reason);
  });
  EXPECT_TRUE(KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr));
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].first, 0);
  EXPECT_EQ(exits[0].second, "reboot requested");
}

TEST_F(KernelTest, ControlLineRequestDrivesTheLine) {
  OEM_CONTROL_LINE_REQUEST in{};
  BYTE out[68];
  // Any value but 0 would do: the check below shows that the call itself stored 0 bytes returned.
  DWORD returned = 99;
  in.dwCommand = OEM_CONTROL_LINE_SET;
  in.dwLine = 134;
  in.dwLevel = 1;
  ASSERT_TRUE(KernelIoControl(IOCTL_OEM_CONTROL_LINE, &in, sizeof in, out, sizeof out, &returned));
  EXPECT_EQ(plat::control_lines::level(134), 1);
  EXPECT_EQ(plat::control_lines::level(133), 0);
  EXPECT_EQ(returned, 0u);
  in.dwLevel = 0;
  // The output buffer and the returned count are optional for this request.
  ASSERT_TRUE(KernelIoControl(IOCTL_OEM_CONTROL_LINE, &in, sizeof in, nullptr, 0, nullptr));
  EXPECT_EQ(plat::control_lines::level(134), 0);
  // Counts every set on the line, the one to low as well as the one to high.
  EXPECT_EQ(plat::control_lines::set_count(134), 2u);
}

// One bad request. size is the input length passed to KernelIoControl, which may be less than the
// structure really holds; the level is 1 in every case.
struct Refused {
  const char* name;
  DWORD code;
  DWORD command;
  DWORD line;
  DWORD size;
  DWORD error;
};

TEST_F(KernelTest, MalformedRequestsFailWithTheirError) {
  // Each row differs from a good request in one respect, so the error can only come from that. A
  // bad length or line gives ERROR_INVALID_PARAMETER, an unknown command or request code
  // ERROR_NOT_SUPPORTED.
  const Refused cases[] = {
      {"short input", IOCTL_OEM_CONTROL_LINE, OEM_CONTROL_LINE_SET, 134, 8, ERROR_INVALID_PARAMETER},
      {"unknown line", IOCTL_OEM_CONTROL_LINE, OEM_CONTROL_LINE_SET, 256, 68, ERROR_INVALID_PARAMETER},
      {"unknown command", IOCTL_OEM_CONTROL_LINE, 5, 134, 68, ERROR_NOT_SUPPORTED},
      {"unknown request", 0x01010000, OEM_CONTROL_LINE_SET, 134, 68, ERROR_NOT_SUPPORTED},
  };
  for (const Refused& c : cases) {
    OEM_CONTROL_LINE_REQUEST in{};
    in.dwCommand = c.command;
    in.dwLine = c.line;
    in.dwLevel = 1;
    // Reset on every pass, or the error left by the previous row could satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(KernelIoControl(c.code, &in, c.size, nullptr, 0, nullptr)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // A null input is refused even when the length passed with it is acceptable.
  EXPECT_FALSE(KernelIoControl(IOCTL_OEM_CONTROL_LINE, nullptr, 68, nullptr, 0, nullptr));
  // None of the failed requests may have driven the line before it was rejected.
  EXPECT_EQ(plat::control_lines::set_count(134), 0u);
}

}  // namespace
