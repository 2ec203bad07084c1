// The controller downloader's link: no reader thread; reads of an exact count on the
// caller's thread with a one-second time-out.
#include <thread>

#include "link_fixture.h"
#include "platform/sys/clock.h"
#include "platform/sys/kernel_object.h"

namespace serial_test {
namespace {

class CtlwrightLinkTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    SetSerialProfile(kCtlwrightSerialProfile);
  }

  struct Timed {
    LONG n;
    uint64_t platform_ms;
  };
  Timed TimedRead(BYTE* buffer, DWORD count) {
    uint64_t start = plat::clock::now_ms();
    LONG n = link_->Read(buffer, count);
    return {n, plat::clock::now_ms() - start};
  }
};

TEST_F(CtlwrightLinkTest, OpensWithoutAReaderAndLeavesTheRingEmpty) {
  ASSERT_TRUE(OpenLink());
  EXPECT_EQ(plat::handles::count(), handles_before_ + 2);  // port and ring lock only
  Device().Send("A");
  PumpFor(30);
  EXPECT_EQ(notifications_, 0);
  EXPECT_EQ(link_->GetRingBuffer()->GetCount(), 0);
  BYTE b = 0;
  EXPECT_EQ(link_->Read(&b, 1), 1);
  EXPECT_EQ(b, 'A');
}

TEST_F(CtlwrightLinkTest, ReadWaitsForTheWholeCount) {
  // At this speed the rest comes 400 ms of real time before the time-out would end the read.
  plat::clock::set_speed(2);
  ASSERT_TRUE(OpenLink());
  std::thread device([this] {
    Device().Send("PMC");
    plat::clock::sleep_ms(200);
    Device().Send("SIM01");
  });
  BYTE version[8] = {};
  Timed r = TimedRead(version, 8);
  device.join();
  EXPECT_EQ(r.n, 8);
  EXPECT_EQ(std::string(version, version + 8), "PMCSIM01");
  EXPECT_LT(r.platform_ms, 1000u);
}

TEST_F(CtlwrightLinkTest, ReadTimesOutAfterOneSecond) {
  ASSERT_TRUE(OpenLink());
  BYTE buffer[4] = {};
  Timed none = TimedRead(buffer, 1);
  EXPECT_EQ(none.n, 0);
  EXPECT_GE(none.platform_ms + 1, 1000u);

  Device().Send("AB");
  Timed part = TimedRead(buffer, 4);
  EXPECT_EQ(part.n, 2);
  EXPECT_GE(part.platform_ms + 1, 1000u);

  Timed zero = TimedRead(buffer, 0);
  EXPECT_EQ(zero.n, 0);
  EXPECT_LT(zero.platform_ms, 1000u);
}

TEST_F(CtlwrightLinkTest, ReopensAtTheDownloadSpeed) {
  ASSERT_TRUE(OpenLink(9600));
  EXPECT_EQ(HostBaud(), 9600u);
  link_->Close();
  ASSERT_TRUE(OpenLink(115200));
  EXPECT_EQ(HostBaud(), 115200u);
  const BYTE frame[] = {0x02, 0x10, 0x00, 0x03};
  EXPECT_EQ(link_->Write(frame, 4), 4u);
  EXPECT_EQ(Device().Receive(4), std::string(reinterpret_cast<const char*>(frame), 4));
}

}  // namespace
}  // namespace serial_test
