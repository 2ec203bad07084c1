// The PMC on its thread over a pty, with the program's end of the line worked directly:
// the speeds the program sets, the line's time, the received file, the COM port mapping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "device_end.h"
#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/port_map.h"
#include "pmc_on_port.h"
#include "pmc_wire.h"
#include "pty_pair.h"
#include "simulated_pmc.h"
#include "temp_profile.h"
#include "wire_frames.h"

namespace {

using namespace sim::pmc;
using sim_pmc_test::BlockFrames;
using sim_pmc_test::Frame;
using sim_pmc_test::PatchedImage;

// Platform time runs 20 times as fast as real time. Waits are given in platform milliseconds, so
// 5000 * 20 = 100000 of them last about 5 real seconds.
constexpr double kSpeed = 20;
constexpr double kPatienceMs = 5000 * kSpeed;  // a few real seconds

// Holds both ends of the line: the PMC works on the pty's master, and the test plays the program
// on program_, the slave. Start() must come before WaitFor() and EnterDownloadMode(), which use
// pmc_; SetBaud() works without it and then does not wait.
class SimulatedPmcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::clock::set_speed(kSpeed);
    std::string error;
    pty_ = sim::gps::PtyPair::open(&error);
    ASSERT_TRUE(pty_) << error;
    program_ = ::open(pty_->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(program_, 0);
    SetBaud(9600);
  }
  void TearDown() override {
    // The PMC stops first, while its line and the fast clock are still there.
    pmc_.reset();
    ::close(program_);
    plat::clock::reset();
  }

  void Start(const PmcOptions& options = {}) {
    std::string error;
    auto line = PmcLine::on_pty(pty_->master(), pty_->slave_path(), &error);
    ASSERT_TRUE(line) << error;
    pmc_ = SimulatedPmc::start(std::move(line), options);
  }
  // Sets the program's end of the line and waits until the PMC has seen it.
  void SetBaud(unsigned baud) {
    termios t;
    ASSERT_EQ(tcgetattr(program_, &t), 0);
    // Raw mode, since echo, line editing or CR/NL translation would change the bytes of a frame.
    cfmakeraw(&t);
    cfsetspeed(&t, baud == 9600 ? B9600 : B115200);
    ASSERT_EQ(tcsetattr(program_, TCSANOW, &t), 0);
    if (pmc_) {
      // Bytes sent before the PMC has noticed the new speed could be judged by the old one.
      ASSERT_TRUE(WaitFor([baud](const PmcStatus& s) { return s.heard_baud == baud; }));
    }
  }
  bool WaitFor(const std::function<bool(const PmcStatus&)>& done) { return pmc_->wait_until(done, kPatienceMs); }
  comm_test::DeviceEnd Program() const { return comm_test::DeviceEnd(program_); }
  void EnterDownloadMode() {
    Program().Send(std::string(kModeSwitchSentence));
    ASSERT_TRUE(WaitFor([](const PmcStatus& s) { return s.mode == PmcMode::kDownload; }));
    SetBaud(115200);
  }
  // Platform milliseconds from sending `bytes` until `reply` has come back whole.
  double TimeToReply(const std::string& bytes, const std::string& reply) {
    double start = static_cast<double>(plat::clock::now_ms());
    Program().Send(bytes);
    EXPECT_EQ(Program().Receive(reply.size()), reply);
    return static_cast<double>(plat::clock::now_ms()) - start;
  }

  testing_support::TempProfile profile_;
  std::unique_ptr<sim::gps::PtyPair> pty_;
  int program_ = -1;
  std::unique_ptr<SimulatedPmc> pmc_;
};

TEST_F(SimulatedPmcTest, SwitchesOnTheSentenceThenAnswersAtTheDownloadSpeed) {
  Start();
  // As the downloader does it: the sentence, then straight to 115200 baud and the sync.
  Program().Send(std::string(kModeSwitchSentence));
  termios t;
  tcgetattr(program_, &t);
  cfsetspeed(&t, B115200);
  // No wait for the mode or the speed here: the sync can be in the line before the PMC has handled
  // the sentence, and unheard_bytes of 0 below shows that nothing was lost.
  tcsetattr(program_, TCSANOW, &t);
  Program().Send(Frame(kCmdSync));
  EXPECT_EQ(Program().Receive(1), "A");
  Program().Send(Frame(kCmdGetVersion));
  EXPECT_EQ(Program().Receive(8), "PMCSIM01");
  PmcStatus s = pmc_->status();
  EXPECT_EQ(s.mode, PmcMode::kDownload);
  EXPECT_EQ(s.unheard_bytes, 0u);
}

TEST_F(SimulatedPmcTest, DownloadModeIgnoresFramesSentAtTheWrongSpeed) {
  Start();
  // The sentence switches whatever the speed: on a pty the switch right after it hides the
  // speed it was sent at.
  SetBaud(115200);
  Program().Send(std::string(kModeSwitchSentence));
  ASSERT_TRUE(WaitFor([](const PmcStatus& s) { return s.mode == PmcMode::kDownload; }));

  SetBaud(9600);
  // Made before the bytes are sent, so that the log line cannot pass unseen.
  plat::debug_log::LineWaiter lines;
  std::string sync = Frame(kCmdSync);
  Program().Send(sync + Frame(kCmdGetVersion));
  // Neither frame carries data and both have the same length, hence twice the sync. Once the count
  // is reached the PMC has taken in all the bytes, and the silence checked next means something.
  ASSERT_TRUE(WaitFor([&](const PmcStatus& s) { return s.unheard_bytes == 2 * sync.size(); }));
  EXPECT_TRUE(lines.wait_for("not heard: the line was at 9600 and 9600 baud", kPatienceMs));
  EXPECT_EQ(Program().ReceiveFor(20), "");
  EXPECT_EQ(pmc_->status().syncs, 0u);

  SetBaud(115200);
  Program().Send(sync);
  EXPECT_EQ(Program().Receive(1), "A");
}

TEST_F(SimulatedPmcTest, AnswersNoSoonerThanTheLineCarriesFrameAndReply) {
  PmcOptions options;
  options.faults.slow_ack_block = 2;
  options.faults.slow_ack_ms = 600;
  Start(options);
  EnterDownloadMode();
  std::vector<uint8_t> image = PatchedImage(2500, 9);
  std::vector<std::string> frames = BlockFrames(image);
  const double byte = byte_ms(kDownloadBaud);
  // A lower bound, as a busy machine may answer later. A block's frame is at least 1 + 1 + 1024 +
  // 1 + 1 = 1028 bytes, more with escapes, and the answer adds one; the 1 ms on the left allows
  // for rounding of the two clock readings.
  EXPECT_GE(TimeToReply(frames[0], "A") + 1, (frames[0].size() + 1) * byte);
  EXPECT_GE(TimeToReply(frames[1], "A") + 1, (frames[1].size() + 1) * byte + 600);
  TimeToReply(frames[2], "A");

  ASSERT_TRUE(WaitFor([](const PmcStatus& s) { return s.images_received == 1; }));
  std::ifstream in(profile_.root() / "sim" / "pmc-received.bin", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), image);
}

TEST_F(SimulatedPmcTest, RebootReturnsToApplicationMode) {
  Start();
  EnterDownloadMode();
  // A reboot has no answer to wait for, so the mode shows when it is done.
  Program().Send(Frame(kCmdReboot));
  ASSERT_TRUE(WaitFor([](const PmcStatus& s) { return s.mode == PmcMode::kApplication; }));
  EXPECT_EQ(pmc_->status().reboots, 1u);
  SetBaud(9600);
  EnterDownloadMode();
  TimeToReply(Frame(kCmdSync), "A");
}

TEST(PmcOnPortTest, MapsThePortToItsPtyUntilStopped) {
  testing_support::TempProfile profile;
  std::string error;
  ASSERT_TRUE(start_pmc_on_port(3, {}, &error)) << error;
  std::string first = pmc_device();
  EXPECT_NE(first, "");
  EXPECT_EQ(plat::ports::get(3), first);
  ASSERT_NE(pmc_on_port(), nullptr);
  EXPECT_EQ(pmc_on_port()->status().mode, PmcMode::kApplication);

  // Started again without a stop: the port has to lead to the new device, whose path may differ
  // from the first.
  ASSERT_TRUE(start_pmc_on_port(3, {}, &error)) << error;
  EXPECT_EQ(plat::ports::get(3), pmc_device());
  stop_pmc_on_port();
  EXPECT_EQ(pmc_on_port(), nullptr);
  EXPECT_EQ(pmc_device(), "");
  // The map outlives this test, so it is emptied for the tests after it.
  plat::ports::clear();
}

}  // namespace
