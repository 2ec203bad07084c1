// The board on a pty: its live cycle paced at the line speed, its answers, its replays, and
// the board behind a device COM port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "board_on_port.h"
#include "device_end.h"
#include "gps_board.h"
#include "platform/sys/clock.h"
#include "platform/sys/port_map.h"
#include "pty_pair.h"
#include "temp_profile.h"

namespace {

using sim::gps::BoardOptions;

// The search resumes one character after each match, so overlapping matches count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

// Waits (real time, as a guard against a hang) until `done` holds.
template <class F>
bool Eventually(F done) {
  // steady_clock is not touched by plat::clock::set_speed, so the limit stays 20 real seconds.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
using sim::gps::GpsBoard;

// Fixture with the board on the pty's master and the program side on its slave. SetUp leaves the
// board unstarted, because each test picks its own options and calls Start, or GpsBoard::start
// itself when it expects a failure.
class BoardTest : public ::testing::Test {
 protected:
  // Platform milliseconds that pass in one real millisecond.
  static constexpr double kSpeed = 20;

  void SetUp() override {
    std::string error;
    pty_ = sim::gps::PtyPair::open(&error);
    ASSERT_TRUE(pty_) << error;
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK keeps a
    // read from hanging when the board is silent.
    program_fd_ = ::open(pty_->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(program_fd_, 0);
    // Set before any board starts, so the whole of its pacing runs at this speed.
    plat::clock::set_speed(kSpeed);
  }
  void TearDown() override {
    // The board goes first, while both ends of the pty are still open and the clock still runs at
    // the test's speed.
    board_.reset();
    ::close(program_fd_);
    plat::clock::reset();
  }

  void Start(const BoardOptions& options) {
    std::string error;
    board_ = GpsBoard::start(pty_->master(), options, &error);
    ASSERT_TRUE(board_) << error;
  }
  comm_test::DeviceEnd Program() const { return comm_test::DeviceEnd(program_fd_); }
  // Collects what the program side receives for `platform_ms`.
  std::string ReceiveFor(double platform_ms) const {
    // The wait itself is in real time: 1500 platform ms become 1500 / 20 = 75 real ms.
    return Program().ReceiveFor(static_cast<int>(platform_ms / kSpeed));
  }
  std::string WriteLog(const std::string& text) {
    std::string path = (dir_.path() / "log.nmea").string();
    // Binary mode keeps CR LF as written. The temporary stream closes at the end of the statement,
    // so the file is complete before a board opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  testing_support::TempDir dir_;
  std::unique_ptr<sim::gps::PtyPair> pty_;
  int program_fd_ = -1;
  std::unique_ptr<GpsBoard> board_;
};

TEST_F(BoardTest, LiveCycleNeverOutrunsTheLine) {
  // Taken before Start, so `elapsed` can only overstate the time the line had, never understate
  // it.
  uint64_t start = plat::clock::now_ms();
  Start({});
  std::string got = Program().ReceiveUntil(
      [](const std::string& s) { return Count(s, "$GPGGA,") >= 3 && Count(s, "$KXMTS,C,") >= 3; });
  double elapsed = static_cast<double>(plat::clock::now_ms() - start);
  constexpr double kByteMs = 10000.0 / 9600;  // ten bits a byte
  // At about 1.04 ms a byte, 2400 ms allow 2304 bytes, plus 16 of slack.
  EXPECT_LE(got.size(), elapsed / kByteMs + 16) << "more bytes than 9600 baud carries";
  EXPECT_GE(Count(got, "$GPGGA,"), 3u);
  EXPECT_GE(board_->counters().cycles, 3u);
  // Three cycles have two gaps between them, hence 2000 ms and not 3000.
  EXPECT_GE(elapsed, 2000) << "three cycles a second apart";
}

TEST_F(BoardTest, AnswersStatusRequestsWithTheRightChecksumOnly) {
  Start({});
  Program().Send("$KXMT,0*16\r\n");
  std::string got = Program().ReceiveUntil([](const std::string& s) { return Count(s, "$KXMTS,A0,") > 0; });
  EXPECT_NE(got.find("$KXMTS,A0,"), std::string::npos);
  Program().Send("$KXMT,0*61\r\n");
  // Wait until the board has counted the bad request. Otherwise the silence checked next could
  // merely mean that it had not read the request yet.
  ASSERT_TRUE(Eventually([&] { return board_->counters().bad_requests == 1; }));
  // The answer to a request follows it at once: a cycle and more after it, none has come.
  got = ReceiveFor(1500);
  EXPECT_EQ(got.find("$KXMTS,A0,"), std::string::npos);
  sim::gps::BoardCounters c = board_->counters();
  // A request with a wrong checksum counts in bad_requests alone, so `requests` stays at 1.
  EXPECT_EQ(c.requests, 1u);
  EXPECT_EQ(c.bad_requests, 1u);
  EXPECT_EQ(c.answers, 1u);
}

TEST_F(BoardTest, ReplayAsFastAsTheLineAllowsSendsTheLogAsRecorded) {
  // Lines starting with '#' are dropped. The garbage line and the last line, which has no line
  // end, must come through byte for byte.
  const std::string log = "# header\n$GPGGA,000001,1*00\r\n$GPRMC,000001,A*00\r\n#x\n\x01\x02garbage\n$GPGGA,000009,2*00";
  BoardOptions options;
  options.replay = WriteLog(log);
  // The fixes are stamped 000001 and 000009; with the recorded pace off, those eight seconds are
  // not waited out.
  options.recorded_pace = false;
  Start(options);
  const std::string sent = "$GPGGA,000001,1*00\r\n$GPRMC,000001,A*00\r\n\x01\x02garbage\n$GPGGA,000009,2*00";
  EXPECT_EQ(Program().Receive(sent.size()), sent);
  EXPECT_TRUE(board_->wait_replay_done(2000));
}

TEST_F(BoardTest, ReplayAtTheRecordedPaceKeepsTheTimeBetweenFixes) {
  // The GPGSV lines carry no fix time, so the GPGGA times alone set the pace: 12:00:00, 12:00:02
  // and 12:00:04 make 4000 ms.
  const std::string log =
      "$GPGGA,120000.00,a*00\r\n$GPGSV,1,1,01*00\r\n"
      "$GPGGA,120002.00,b*00\r\n$GPGSV,1,1,01*00\r\n"
      "$GPGGA,120004.00,c*00\r\n";
  BoardOptions options;
  options.replay = WriteLog(log);
  // Taken before the board starts: the replay cannot end sooner than its gaps after this.
  uint64_t start = plat::clock::now_ms();
  Start(options);
  EXPECT_TRUE(board_->wait_replay_done(20000));
  // The extra 1 allows for now_ms counting whole milliseconds.
  EXPECT_GE(plat::clock::now_ms() - start + 1, 4000u) << "two gaps of two seconds";
  // The 105 bytes have waited in the pty while the replay ran, so they can be read after it is
  // done.
  EXPECT_EQ(Program().Receive(log.size()), log);
}

TEST_F(BoardTest, ReplayLoops) {
  BoardOptions options;
  options.replay = WriteLog("$GPGGA,1*00\r\n");
  options.recorded_pace = false;
  options.loop = true;
  Start(options);
  // One pass of the log is 13 bytes, so 39 bytes need three passes. The substr drops anything
  // received beyond them.
  EXPECT_EQ(Program().Receive(13 * 3).substr(0, 39), "$GPGGA,1*00\r\n$GPGGA,1*00\r\n$GPGGA,1*00\r\n");
}

TEST_F(BoardTest, AReplayLogThatCannotBeReadStartsNothing) {
  BoardOptions options;
  options.replay = (dir_.path() / "missing.log").string();
  std::string error;
  EXPECT_FALSE(GpsBoard::start(pty_->master(), options, &error));
  EXPECT_NE(error.find("missing.log"), std::string::npos);
}

TEST(BoardOnPortTest, MapsThePortToTheBoardsPty) {
  std::string error;
  ASSERT_TRUE(sim::gps::start_board_on_port(3, {}, &error)) << error;
  std::string device = sim::gps::board_device();
  EXPECT_EQ(plat::ports::get(3), device);
  EXPECT_TRUE(sim::gps::board_on_port());
  // A second start replaces the first board.
  ASSERT_TRUE(sim::gps::start_board_on_port(3, {}, &error)) << error;
  // The second board may get another device name, so the map is compared with the current one and
  // not with `device`.
  EXPECT_EQ(plat::ports::get(3), sim::gps::board_device());
  sim::gps::stop_board_on_port();
  EXPECT_FALSE(sim::gps::board_on_port());
  EXPECT_EQ(sim::gps::board_device(), "");
  // The port map is shared by the whole process, so it is emptied for the tests that follow.
  plat::ports::clear();
}

TEST(BoardOnPortTest, TheGpsProgramsPeersFollowTheCom3Option) {
  std::string error;
  plat::host::Options options;
  // A real device path starts no simulated board, and that still counts as success; "sim" is the
  // value that starts one, on port 3.
  options.com3 = "/dev/ttyUSB0";
  EXPECT_TRUE(sim::gps::start_gpsprobe_peers(options, &error));
  EXPECT_FALSE(sim::gps::board_on_port());
  options.com3 = "sim";
  EXPECT_TRUE(sim::gps::start_gpsprobe_peers(options, &error)) << error;
  EXPECT_EQ(plat::ports::get(3), sim::gps::board_device());
  sim::gps::stop_board_on_port();
  plat::ports::clear();
}

}  // namespace
