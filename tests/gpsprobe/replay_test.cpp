// Each recording replayed by the simulated board through a pty, received by the GPS test
// program's link (reader thread, ring, WM_SERIAL_RX), and decoded: every byte arrives as
// recorded, and the end state is what the rules give.
#include "gps_board.h"
#include "link_fixture.h"
#include "platform/sys/clock.h"
#include "recording_table.h"

namespace gpsprobe_test {
namespace {

class ReplayTest : public serial_test::LinkTest, public ::testing::WithParamInterface<Recording> {
 protected:
  // The whole set plays 240 s of line time at 9600 baud. The program's ring holds four
  // seconds of the line; at this speed the test takes the bytes out within 200 ms of real
  // time, so a busy machine does not make the ring overflow as a slow device would.
  static constexpr double kReplaySpeed = 20;
};

TEST_P(ReplayTest, ArrivesWholeAndDecodesToWhatTheRulesGive) {
  const Recording& rec = GetParam();
  plat::clock::set_speed(kReplaySpeed);
  ASSERT_TRUE(OpenLink());
  sim::gps::BoardOptions options;
  options.replay = std::string(NMEA_TESTDATA) + "/" + rec.file;
  options.recorded_pace = false;
  std::string error;
  auto board = sim::gps::GpsBoard::start(pty_->master(), options, &error);
  ASSERT_TRUE(board) << error;

  std::string expected = ReplayOf(rec.file);
  ASSERT_TRUE(PumpUntil([&] { return received_.size() >= expected.size(); }))
      << received_.size() << " of " << expected.size() << " bytes";
  EXPECT_TRUE(received_ == expected) << "the bytes differ from the recording";
  EXPECT_TRUE(board->wait_replay_done(1000));
  EXPECT_EQ(board->counters().bytes_dropped, 0u);
  ExpectDecodedAs(DecodeStream(received_), rec);
}

INSTANTIATE_TEST_SUITE_P(Recordings, ReplayTest, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) { return RecordingName(info.param); });

}  // namespace
}  // namespace gpsprobe_test
