// The GPS test program's link against the simulated board behind COM3, with the status
// request sent once a second as the program's timer sends it.
#include "board_on_port.h"
#include "link_fixture.h"
#include "platform/sys/clock.h"
#include "platform/sys/port_map.h"
#include "recording_table.h"
#include "status_request.h"

namespace gpsprobe_test {
namespace {

class LiveBoardTest : public serial_test::LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    std::string error;
    ASSERT_TRUE(sim::gps::start_board_on_port(3, {}, &error)) << error;
  }
  void TearDown() override {
    sim::gps::stop_board_on_port();
    LinkTest::TearDown();
  }

  // Runs the program's side for `seconds` of platform time: a status request at the start of
  // each second, received bytes taken out of the ring as they come.
  void RunSeconds(int seconds) {
    for (int s = 0; s < seconds; ++s) {
      SendStatusRequest(link_, 0);
      uint64_t until = plat::clock::now_ms() + 1000;
      PumpUntil([&] { return plat::clock::now_ms() >= until; });
    }
  }
};

TEST_F(LiveBoardTest, FillsSlotsMotionAndSensorAndAnswersEveryRequest) {
  EXPECT_EQ(plat::ports::get(3), sim::gps::board_device());
  ASSERT_TRUE(OpenLink());
  RunSeconds(4);
  auto* board = sim::gps::board_on_port();
  ASSERT_TRUE(board);
  // A board that fell behind the clock catches up: wait for three whole cycles of seven
  // sentences and the answers to the four requests.
  PumpUntil([&] {
    return board->counters().answers >= 4 && received_.find("$KXMTS,A0,") != std::string::npos &&
           DecodeStream(received_).sentences >= 3 * 7;
  });
  Decoded d = DecodeStream(received_);
  EXPECT_GE(d.sentences, 3 * 7);
  int filled = 0;
  for (int i = 0; i < kSatelliteSlots; ++i) filled += d.readings.prn[i] != 0;
  EXPECT_GE(filled, 10);
  EXPECT_GT(d.readings.speed, 0.0f);  // the vehicle drives off
  EXPECT_EQ(d.readings.sensor.samples, 100);
  EXPECT_GT(d.readings.sensor.counts, 0);

  // Every request reached the board with the right checksum, and each was answered.
  sim::gps::BoardCounters c = board->counters();
  EXPECT_EQ(c.requests, 4u);
  EXPECT_EQ(c.bad_requests, 0u);
  EXPECT_EQ(c.answers, 4u);
  for (const auto& r : board->requests()) EXPECT_EQ(r.text, "$KXMT,0*16");
  EXPECT_NE(received_.find("$KXMTS,A0,"), std::string::npos);
}

TEST_F(LiveBoardTest, EverySentenceCarriesItsChecksum) {
  ASSERT_TRUE(OpenLink());
  RunSeconds(3);
  size_t start = received_.find('$');
  ASSERT_NE(start, std::string::npos);
  int checked = 0;
  for (size_t end; (end = received_.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string s = received_.substr(start, end - start);
    if (s.empty() || s[0] != '$') continue;
    size_t star = s.find('*');
    ASSERT_NE(star, std::string::npos) << s;
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
    EXPECT_EQ(std::stoul(s.substr(star + 1), nullptr, 16), sum) << s;
    ++checked;
  }
  EXPECT_GE(checked, 14);
}

}  // namespace
}  // namespace gpsprobe_test
