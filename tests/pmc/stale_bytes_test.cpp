// Bytes that waited in the receive queue before a request are no answer to it: a peer that
// never reads but has sent "A" acknowledges neither a sync nor a block.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/sys/port_map.h"
#include "pmc_link_fixture.h"
#include "pty_pair.h"

namespace pmc_test {
namespace {

constexpr int kStaleAcks = 64;

class StaleBytesTest : public PmcLinkTest {
 protected:
  void SetUp() override {
    PmcLinkTest::SetUp();
    std::string error;
    pty_ = sim::gps::PtyPair::open(&error);
    ASSERT_TRUE(pty_) << error;
    plat::ports::set(3, pty_->slave_path());
    ASSERT_TRUE(link_->Open(3, CBR_115200, 0, 8, ONESTOPBIT, NOPARITY));
  }

  // The peer sends "A"s; returns once they wait in the link's receive queue.
  bool SendStaleAcks() {
    std::vector<BYTE> acks(kStaleAcks, PMC_ACK);
    if (::write(pty_->master(), acks.data(), acks.size()) != kStaleAcks) return false;
    int probe = ::open(pty_->slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    int queued = 0;
    for (int i = 0; i < 2000 && queued < kStaleAcks; ++i) {
      ::ioctl(probe, FIONREAD, &queued);
      if (queued < kStaleAcks) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(probe);
    return queued >= kStaleAcks;
  }

  std::unique_ptr<sim::gps::PtyPair> pty_;
};

TEST_F(StaleBytesTest, AWaitingAckAnswersNoSyncAndNoVersion) {
  ASSERT_TRUE(SendStaleAcks());
  EXPECT_FALSE(PmcProtocol::Sync(link_));
  ASSERT_TRUE(SendStaleAcks());
  BYTE version[PMC_VERSION_LENGTH] = {};
  EXPECT_EQ(PmcProtocol::ReadVersion(link_, version), 0u);
}

TEST_F(StaleBytesTest, AWaitingAckAnswersNoBlock) {
  std::vector<BYTE> image(3000, 0x11);
  ASSERT_TRUE(SendStaleAcks());
  EXPECT_FALSE(PmcProtocol::SendImage(link_, image.data(), static_cast<DWORD>(image.size()), &observer_));
  EXPECT_EQ(observer_.progress, std::vector<DWORD>{0}) << "the first block is sent once and fails";
}

}  // namespace
}  // namespace pmc_test
