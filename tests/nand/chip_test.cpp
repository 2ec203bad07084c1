// The simulated chip on its own, driven cycle by cycle through the register bus.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "chip_fixture.h"
#include "nand_bus_attach.h"
#include "nand_geometry.h"
#include "nand_timing.h"
#include "platform/kernel.h"
#include "platform/sys/control_lines.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/register_bus.h"

namespace nand_test {
namespace {

using namespace sim::nand;

// Raw cycles on the bus, in kernel mode, without the driver.
class RawChipTest : public ChipTest {
 protected:
  // The base goes first, since it resets the bus and attaches the chip. Kernel mode then stays on
  // for the whole test, because the bus refuses these raw cycles without it.
  void SetUp() override {
    ChipTest::SetUp();
    previous_mode_ = SetKMode(TRUE);
  }
  // The mode and the write enable line must be put back before the base TearDown, which fails the
  // test if either is still on.
  void TearDown() override {
    SetKMode(previous_mode_);
    WriteEnable(0);
    ChipTest::TearDown();
  }
  void Command(uint8_t c) { plat::register_bus().write8(kRegisterBase + kCommandReg, c); }
  void Address(uint8_t a) { plat::register_bus().write8(kRegisterBase + kAddressReg, a); }
  // Every read moves the chip's output on by one byte, so two calls in a row return neighbouring
  // bytes of a page.
  uint8_t Data() { return plat::register_bus().read8(kRegisterBase + kDataPort); }
  void Data(uint8_t v) { plat::register_bus().write8(kRegisterBase + kDataPort, v); }
  // Leaves the chip giving out its status. To read page data afterwards a test must first send
  // 0x00.
  uint8_t Status() {
    Command(0x70);
    return Data();
  }
  void WriteEnable(int level) { plat::control_lines::set(plat::control_lines::kNandWriteEnable, level); }
  // Programs bytes from column 0 of a page.
  uint8_t Program(uint32_t row, const std::vector<uint8_t>& bytes) {
    Command(0x80);
    // Two column bytes, then two row bytes, each pair low byte first: row 300 goes out as 0, 0,
    // 0x2C, 0x01.
    for (uint8_t a : {uint8_t{0}, uint8_t{0}, uint8_t(row), uint8_t(row >> 8)}) Address(a);
    for (uint8_t b : bytes) Data(b);
    Command(0x10);
    return Status();
  }
  uint8_t Erase(uint32_t block) {
    // An erase is addressed by a page of the block and has no column bytes: block 5 is row 320,
    // sent as 0x40, 0x01.
    const uint32_t row = block * kPagesPerBlock;
    Command(0x60);
    Address(uint8_t(row));
    Address(uint8_t(row >> 8));
    Command(0xD0);
    return Status();
  }
  BOOL previous_mode_ = FALSE;
};

TEST_F(RawChipTest, ProgramOnlyClearsBitsAndEraseSetsTheWholeBlock) {
  WriteEnable(1);
  // Row 70 lies in block 1, which holds rows 64 to 127.
  EXPECT_EQ(Program(70, {0xF0, 0x3C}) & 0x01, 0);
  // Programming ANDs into what is there: 0xF0 with 0x0F leaves 0x00, 0x3C with 0xFF leaves 0x3C.
  // Byte 2 was never sent and stays 0xFF.
  EXPECT_EQ(Program(70, {0x0F, 0xFF}) & 0x01, 0);
  auto page = RawPage(70);
  EXPECT_EQ(page[0], 0x00);
  EXPECT_EQ(page[1], 0x3C);
  EXPECT_EQ(page[2], 0xFF);
  Program(64, {0x00});
  EXPECT_EQ(Erase(1) & 0x01, 0);
  // The first and last page of the block and the one programmed in between, each checked with its
  // spare bytes.
  for (uint32_t row : {64u, 70u, 127u}) EXPECT_EQ(RawPage(row), std::vector<uint8_t>(kPageBytes, 0xFF));
}

TEST_F(RawChipTest, StatusShowsReadyFailAndWriteProtect) {
  // Bit 0x40 is ready, 0x80 is set when writing is allowed, and 0x01 is failure. So 0x60 turns
  // into 0x61 after a refused program, 0xE1 once the line is high and 0xE0 after a program that
  // works.
  EXPECT_EQ(Status(), 0x60) << "ready, line 134 low: protected";
  EXPECT_EQ(Program(5, {0x00}), 0x61) << "program with the line low fails";
  EXPECT_EQ(RawPage(5)[0], 0xFF);
  EXPECT_EQ(Erase(0), 0x61);
  WriteEnable(1);
  EXPECT_EQ(Status(), 0xE1) << "not protected now; the fail bit stays until the next operation";
  EXPECT_EQ(Program(5, {0x00}), 0xE0);
  EXPECT_EQ(RawPage(5)[0], 0x00);
}

TEST_F(RawChipTest, ReadPageRandomOutputAndReturnToDataOutput) {
  WriteEnable(1);
  std::vector<uint8_t> bytes(2056);
  // Neighbouring bytes differ by 7, so a column off by one shows. The 2056 bytes reach past the
  // 2048 data bytes into the spare area.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  Program(300, bytes);
  Command(0x00);
  // Column bytes 0x10, 0x02 select 0x210; row 300 follows as 0x2C, 0x01.
  for (uint8_t a : {uint8_t{0x10}, uint8_t{0x02}, uint8_t(300 & 0xFF), uint8_t(300 >> 8)}) Address(a);
  Command(0x30);
  EXPECT_EQ(Status() & 0x40, 0x40);
  Command(0x00);  // back to data output at column 0x210
  EXPECT_EQ(Data(), bytes[0x210]);
  EXPECT_EQ(Data(), bytes[0x211]);
  // Moves the column inside the page already loaded, without reading the page again: 0x01, 0x08 is
  // 0x801, byte 2049.
  Command(0x05);
  Address(0x01);
  Address(0x08);
  Command(0xE0);
  EXPECT_EQ(Data(), bytes[2049]);
  // Goes on at byte 2050, because the read before it moved the column past 2049.
  EXPECT_EQ(plat::register_bus().read32(kRegisterBase + kDataPort),
            bytes[2050] | bytes[2051] << 8 | bytes[2052] << 16 | uint32_t(bytes[2053]) << 24)
      << "a 32-bit read moves four bus bytes, the first lowest";
}

TEST_F(RawChipTest, APageReadAgainShowsEveryChangeSinceTheLastRead) {
  // A complete page read from column 0 every time, so a chip that kept an old copy of the page
  // would be caught.
  auto read_first = [&](uint32_t row) {
    Command(0x00);
    for (uint8_t a : {uint8_t{0}, uint8_t{0}, uint8_t(row), uint8_t(row >> 8)}) Address(a);
    Command(0x30);
    return Data();
  };
  WriteEnable(1);
  Erase(5);
  EXPECT_EQ(read_first(320), 0xFF);
  EXPECT_EQ(read_first(320), 0xFF) << "read again unchanged";
  Program(320, {0x0F});
  EXPECT_EQ(read_first(320), 0x0F) << "after a program";
  EXPECT_EQ(read_first(321), 0xFF) << "another page";
  EXPECT_EQ(read_first(320), 0x0F);
  NandFaults faults;
  // Row 320, byte 0, bit 7: the stored 0x0F reads as 0x0F with 0x80 flipped, 0x8F. The stored byte
  // does not change, so after the erase 0xFF reads as 0x7F.
  faults.read_flips = {{320, 0, 7}};
  chip_->set_faults(faults);
  EXPECT_EQ(read_first(320), 0x8F) << "after new faults";
  Erase(5);
  EXPECT_EQ(read_first(320), 0x7F) << "after an erase (the weak bit still reads inverted)";
}

TEST_F(RawChipTest, BeforeOperationSeesEachIndexAndItsFaultsApplyAtOnce) {
  std::vector<uint64_t> seen;
  std::vector<std::string> cuts;
  NandChip::Options options;
  // Called before each erase or program with its index from 0 and the faults in force. What it
  // changes counts for that same operation: index 1 makes the program in block 2 fail, index 2
  // cuts the power during the erase of block 3.
  options.before_operation = [&](uint64_t index, NandFaults& f) {
    seen.push_back(index);
    if (index == 1) f.program_fail.insert(2);
    if (index == 2) f.power_cut_after = index;
  };
  options.on_power_cut = [&](const std::string& reason) { cuts.push_back(reason); };
  // The old chip leaves both the bus and chip_ before the image is opened again, so two chips do
  // not work on one file.
  sim::nand::detach_from_bus();
  chip_.reset();
  chip_ = Reopen(options);
  ASSERT_TRUE(sim::nand::attach_chip(chip_));
  WriteEnable(1);
  EXPECT_EQ(Erase(2) & 0x01, 0);
  EXPECT_EQ(Program(2 * 64, {0x00}) & 0x01, 0x01) << "the program failure set before it";
  EXPECT_EQ(RawPage(2 * 64)[0], 0xFF);
  EXPECT_TRUE(cuts.empty());
  Erase(3);
  EXPECT_EQ(cuts.size(), 1u) << "the cut set before the third operation";
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 2}));
}

TEST_F(RawChipTest, UnexpectedCyclesAreCountedAndLogged) {
  // This test breaks the protocol on purpose; the check for zero errors in TearDown would fail it
  // otherwise.
  expect_clean_bus_ = false;
  plat::debug_log::LineWaiter log;
  Data(0x12);        // data in without Page Program
  Command(0x30);     // confirm without address
  Address(0x00);     // address after Reset
  Command(0x42);     // no such command
  // Each of the four cycles above is one error, and none of them puts the chip in a state where
  // the next is accepted.
  EXPECT_EQ(chip_->counters().protocol_errors, 4u);
  EXPECT_TRUE(log.seen("[nand] protocol error: unknown command (0x42)")) << log.all_text();
}

TEST_F(RawChipTest, CountersAddUpTheDeviceTimeOfEveryCycleAndOperation) {
  WriteEnable(1);
  // Starts the sums at zero, so exactly the cycles listed below are counted.
  chip_->reset_counters();
  Erase(2);
  Program(128, {1, 2, 3, 4});
  Command(0x00);
  // Sends 0, 0, 128, 0: column 0 of row 128, the page just programmed.
  for (int i = 0; i < 4; ++i) Address(i == 2 ? 128 : 0);
  Command(0x30);
  Command(0x00);
  Data();
  Data();
  const NandCounters c = chip_->counters();
  EXPECT_EQ(c.block_erases, 1u);
  EXPECT_EQ(c.page_programs, 1u);
  EXPECT_EQ(c.page_reads, 1u);
  EXPECT_EQ(c.data_bytes_in, 4u);
  EXPECT_EQ(c.data_bytes_out, 2u);
  // One from Erase and one from Program. Status bytes have their own counter and are not part of
  // data_bytes_out.
  EXPECT_EQ(c.status_reads, 2u);
  EXPECT_EQ(c.command_cycles, 2u + 2 + 1 + 3 + 1);  // erase+status, program+status, 0x00 0x30 0x00
  EXPECT_EQ(c.address_cycles, 2u + 4 + 4);
  // 9 command, 10 address, 4 data in, 2 data out and 2 status cycles make 27. Each costs one bus
  // cycle on top of the times of the three flash operations.
  const uint64_t cycles = c.command_cycles + c.address_cycles + c.data_bytes_in + c.data_bytes_out +
                          c.status_reads;
  EXPECT_EQ(c.device_time_ns, timing::kBlockEraseNs + timing::kPageProgramNs + timing::kPageReadNs +
                                  cycles * timing::kBusCycleNs);
}

// 32-bit data cycles: the thread that gave the command moves whole words; another thread's
// words, and every word while tracing, take the locked path. Either way the page, the order
// of the bytes and the counters are the same, and counters() read from another thread while
// words move see them all once the transfer has stopped.
TEST_F(RawChipTest, WordCyclesOfTheOwnerAndOfOtherThreadsMoveTheSameBytes) {
  // The four bytes of the first word all differ (04 03 02 01 on the bus), so a wrong byte order
  // shows. Larger products wrap, which is well defined for unsigned values.
  auto word = [](uint32_t i) { return 0x01020304u * (i + 1); };
  auto program_words = [&](uint32_t row, uint32_t words) {
    Command(0x80);
    for (uint8_t a : {uint8_t{0}, uint8_t{0}, uint8_t(row), uint8_t(row >> 8)}) Address(a);
    for (uint32_t i = 0; i < words; ++i) plat::register_bus().write32(kRegisterBase + kDataPort, word(i));
    Command(0x10);
    return Status();
  };
  auto read_words = [&](uint32_t row, uint32_t words) {
    Command(0x00);
    for (uint8_t a : {uint8_t{0}, uint8_t{0}, uint8_t(row), uint8_t(row >> 8)}) Address(a);
    Command(0x30);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < words; ++i) got.push_back(plat::register_bus().read32(kRegisterBase + kDataPort));
    return got;
  };
  // A whole page including its spare area, moved as words.
  constexpr uint32_t kWords = kPageBytes / 4;
  WriteEnable(1);
  Erase(3);
  chip_->reset_counters();
  std::atomic<bool> done{false};
  std::thread watcher([&] {  // reads the counters while the words move
    while (!done) (void)chip_->counters();
  });
  EXPECT_EQ(program_words(192, kWords) & 0x01, 0) << "programmed";
  std::vector<uint32_t> back = read_words(192, kWords);
  done = true;
  // Joined before the first ASSERT: leaving the test with a running std::thread object would end
  // the whole program.
  watcher.join();
  ASSERT_EQ(back.size(), kWords);
  for (uint32_t i = 0; i < kWords; ++i) ASSERT_EQ(back[i], word(i)) << i;
  std::vector<uint8_t> raw = RawPage(192);
  EXPECT_EQ(raw[0], 0x04) << "the first bus byte of a word is its lowest";
  EXPECT_EQ(raw[3], 0x01);
  NandCounters c = chip_->counters();
  EXPECT_EQ(c.data_bytes_in, kPageBytes);
  EXPECT_EQ(c.data_bytes_out, kPageBytes);

  // Another thread (in kernel mode) reads the same page: same words, same counts.
  std::vector<uint32_t> other;
  std::thread([&] {
    // A new thread starts in user mode, where its cycles would be refused.
    SetKMode(TRUE);
    other = read_words(192, kWords);
    SetKMode(FALSE);
  }).join();
  EXPECT_EQ(other, back);
  // The counters were not reset after the first read, so they hold both reads of the page.
  EXPECT_EQ(chip_->counters().data_bytes_out, 2u * kPageBytes);

  // Tracing sees every word in order.
  chip_->set_trace(true);
  std::vector<uint32_t> traced = read_words(192, 4);
  std::vector<BusCycle> trace = chip_->take_trace();
  chip_->set_trace(false);
  ASSERT_EQ(trace.size(), 1u + 4 + 1 + 4);  // 0x00, four address cycles, 0x30, four words
  // Skips the six command and address entries. A 32-bit access is traced as one cycle of width 32,
  // while the byte counters add four for it.
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(trace[6 + i], (BusCycle{BusCycle::Kind::kDataOut, 32, word(i)})) << i;
  EXPECT_EQ(traced[3], word(3));
}

TEST_F(RawChipTest, FactoryBadBlocksCarryTheirMarkAndStayBadWhenReopened) {
  NandFaults faults;
  faults.factory_bad = {9};
  chip_->set_faults(faults);
  // The mark fills the spare area of the first two pages of the block with zeros.
  for (uint32_t row : {9u * 64, 9u * 64 + 1}) {
    auto page = RawPage(row);
    EXPECT_TRUE(std::all_of(page.begin() + kDataBytes, page.end(), [](uint8_t b) { return b == 0; }));
  }
  WriteEnable(1);
  // Erase and program both fail on a bad block, so the mark cannot be wiped or overwritten.
  EXPECT_EQ(Erase(9) & 0x01, 0x01);
  EXPECT_EQ(Program(9 * 64 + 5, {0}) & 0x01, 0x01);

  sim::nand::detach_from_bus();
  chip_.reset();
  chip_ = Reopen();  // no faults given: the mark in the image is enough
  ASSERT_TRUE(sim::nand::attach_chip(chip_));
  EXPECT_TRUE(chip_->physically_bad(9));
  EXPECT_FALSE(chip_->physically_bad(10));
  EXPECT_EQ(Erase(9) & 0x01, 0x01);
}

TEST_F(RawChipTest, InjectedFailuresChangeNothing) {
  WriteEnable(1);
  // Gives the failing erase something it could destroy; the byte must still be 0x00 afterwards.
  Program(4 * 64, {0x00});
  NandFaults faults;
  faults.erase_fail = {4};
  // Both fault lists hold block numbers, not rows: the program to row 384 fails because it lies in
  // block 6.
  faults.program_fail = {6};
  chip_->set_faults(faults);
  EXPECT_EQ(Erase(4) & 0x01, 0x01);
  EXPECT_EQ(RawPage(4 * 64)[0], 0x00);
  EXPECT_EQ(Program(6 * 64, {0x00}) & 0x01, 0x01);
  EXPECT_EQ(RawPage(6 * 64)[0], 0xFF);
  EXPECT_EQ(Erase(5) & 0x01, 0);
}

// Chooses which kind of operation the power cut interrupts; the name becomes part of the test
// name.
struct CutCase {
  const char* name;
  bool during_erase;
};

class PowerCutTest : public RawChipTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(PowerCutTest, LeavesTheOperationHalfDoneAndTheChipDead) {
  WriteEnable(1);
  // Page 40 of 64 lies in the second half of block 3. It is written through the first chip, so it
  // does not count towards the cut of the chip opened below.
  Program(3 * 64 + 40, std::vector<uint8_t>(kPageBytes, 0x00));  // to see a half erase
  std::vector<std::string> cuts;
  NandChip::Options options;
  // Two operations finish, the erase of block 1 and the program of row 64; the third is cut
  // halfway.
  options.faults.power_cut_after = 2;
  options.on_power_cut = [&](const std::string& reason) { cuts.push_back(reason); };
  sim::nand::detach_from_bus();
  chip_.reset();
  chip_ = Reopen(options);
  ASSERT_TRUE(sim::nand::attach_chip(chip_));

  EXPECT_EQ(Erase(1) & 0x01, 0);
  EXPECT_EQ(Program(64, {0x00}) & 0x01, 0);
  EXPECT_TRUE(cuts.empty());
  if (GetParam().during_erase) {
    Erase(3);
  } else {
    Program(65, std::vector<uint8_t>(kPageBytes, 0x00));
  }
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_NE(cuts[0].find("after 2 flash operations"), std::string::npos) << cuts[0];
  EXPECT_FALSE(chip_->powered());
  // Status can still be asked for, but the ready bit stays clear, so a driver waiting for it needs
  // a limit of its own.
  EXPECT_EQ(Status() & 0x40, 0) << "never ready again";

  if (GetParam().during_erase) {
    EXPECT_EQ(RawPage(3 * 64 + 40)[0], 0x00) << "the second half of the block is not erased";
  } else {
    auto page = RawPage(65);
    EXPECT_EQ(page[0], 0x00);
    EXPECT_EQ(page[kPageBytes - 1], 0xFF) << "only the first half is programmed";
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, PowerCutTest,
                         ::testing::Values(CutCase{"erase", true}, CutCase{"program", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipTest, ImageKeepsPagesInOrderWithTheirSpareAndOutlivesTheChip) {
  // Built on ChipTest, not RawChipTest, so the test switches kernel mode and the line itself and
  // must put both back before TearDown checks them.
  BOOL previous = SetKMode(TRUE);
  plat::control_lines::set(plat::control_lines::kNandWriteEnable, 1);
  auto& bus = plat::register_bus();
  const uint32_t row = 1234;
  bus.write8(kRegisterBase + kCommandReg, 0x80);
  // Column bytes 0x00, 0x08 are 2048, the first spare byte; row 1234 is 0x04D2 and goes out as
  // 0xD2, 0x04.
  for (uint8_t a : {uint8_t{0x00}, uint8_t{0x08}, uint8_t(row), uint8_t(row >> 8)})
    bus.write8(kRegisterBase + kAddressReg, a);
  bus.write8(kRegisterBase + kDataPort, 0x5A);
  bus.write8(kRegisterBase + kCommandReg, 0x10);
  plat::control_lines::set(plat::control_lines::kNandWriteEnable, 0);
  SetKMode(previous);
  sim::nand::detach_from_bus();
  // Lets go of the chip before the file is read, so the test sees what is left on disk without it.
  chip_.reset();

  std::ifstream file(dir_.path() / "nand.img", std::ios::binary);
  file.seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<uint64_t>(file.tellg()), kImageBytes);
  // Pages lie one after another, each with its data followed by its spare bytes, so the spare of a
  // page starts kDataBytes after row * kPageBytes.
  file.seekg(static_cast<std::streamoff>(uint64_t{row} * kPageBytes + kDataBytes));
  EXPECT_EQ(file.get(), 0x5A);
  // The next spare byte was not programmed and is still erased.
  EXPECT_EQ(file.get(), 0xFF);
}

TEST_F(ChipTest, ReadOnlyImageRefusesEraseAndProgram) {
  sim::nand::detach_from_bus();
  chip_.reset();
  NandChip::Options options;
  options.read_only = true;
  chip_ = Reopen(options);
  ASSERT_TRUE(sim::nand::attach_chip(chip_));
  BOOL previous = SetKMode(TRUE);
  // The line is raised so that the failure seen below comes from the read-only image and not from
  // write protection.
  plat::control_lines::set(plat::control_lines::kNandWriteEnable, 1);
  auto& bus = plat::register_bus();
  bus.write8(kRegisterBase + kCommandReg, 0x60);
  bus.write8(kRegisterBase + kAddressReg, 0);
  bus.write8(kRegisterBase + kAddressReg, 0);
  bus.write8(kRegisterBase + kCommandReg, 0xD0);
  bus.write8(kRegisterBase + kCommandReg, 0x70);
  EXPECT_EQ(bus.read8(kRegisterBase + kDataPort) & 0x01, 0x01);
  plat::control_lines::set(plat::control_lines::kNandWriteEnable, 0);
  SetKMode(previous);
}

TEST(NandImageTest, RefusesAFileOfTheWrongSize) {
  testing_support::TempDir dir;
  // A file that exists but has the wrong size is refused with a reason, not resized or filled up.
  std::ofstream(dir.path() / "short.img") << "not a flash";
  std::string error;
  EXPECT_FALSE(NandChip::open(dir.path() / "short.img", {}, &error));
  EXPECT_NE(error.find("is not a flash image"), std::string::npos) << error;
  NandChip::Options read_only;
  read_only.read_only = true;
  // Opening read-only does not create an image that is missing; a normal open does, as the fixture
  // relies on.
  EXPECT_FALSE(NandChip::open(dir.path() / "missing.img", read_only, &error));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.img"));
}

}  // namespace
}  // namespace nand_test
