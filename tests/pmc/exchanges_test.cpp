// The switch into download mode and the single exchanges against the simulated PMC.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/sys/clock.h"
#include "platform/sys/port_map.h"
#include "pmc_link_fixture.h"

namespace pmc_test {
namespace {

using sim::pmc::kEvery;
using sim::pmc::PmcMode;
using sim::pmc::PmcOptions;
using sim::pmc::PmcStatus;

// Reads the speed through a descriptor of its own: terminal settings belong to the device, so they
// show what the link has set. O_NONBLOCK keeps the open from waiting for a carrier.
unsigned PortBaud() {
  int fd = ::open(sim::pmc::pmc_device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  // Zeroed so that a failed open or tcgetattr gives speed B0 and the function returns 0, as it
  // does for a speed other than the two it knows.
  termios t{};
  tcgetattr(fd, &t);
  ::close(fd);
  return cfgetospeed(&t) == B115200 ? 115200 : cfgetospeed(&t) == B9600 ? 9600 : 0;
}

TEST_F(PmcLinkTest, SwitchTellsOfTheOpenPortBeforeTheSentenceAndEndsAt115200) {
  StartPmc();
  ASSERT_EQ(PmcProtocol::SwitchToDownloadMode(link_, &observer_), PMC_SWITCH_READY);
  // The switch opens the port twice, at 9600 and then at 115200, but the observer is told once,
  // after the first open.
  EXPECT_EQ(observer_.port_open, 1);
  EXPECT_TRUE(observer_.open_when_told);
  EXPECT_FALSE(observer_.switched_before_told);
  EXPECT_TRUE(link_->IsOpen());
  EXPECT_EQ(PortBaud(), 115200u);
  EXPECT_TRUE(WaitFor([](const PmcStatus& s) { return s.mode == PmcMode::kDownload; }));
  EXPECT_TRUE(PmcProtocol::Sync(link_));
  EXPECT_EQ(Pmc().status().unheard_bytes, 0u);
}

TEST_F(PmcLinkTest, SwitchOutcomesWhenAnOpenFails) {
  // No device behind COM3.
  EXPECT_EQ(PmcProtocol::SwitchToDownloadMode(link_, &observer_), PMC_SWITCH_OPEN_FAILED_9600);
  EXPECT_EQ(observer_.port_open, 0);
  EXPECT_FALSE(link_->IsOpen());

  // The device goes away between the two opens.
  StartPmc();
  // The callback runs between the two opens, so clearing the port map there lets the one at 9600
  // succeed and makes the one at 115200 fail. The base method is called first to keep the count.
  struct Unplug : RecordingObserver {
    void OnPortOpen() override {
      RecordingObserver::OnPortOpen();
      plat::ports::clear();
    }
  } unplug;
  EXPECT_EQ(PmcProtocol::SwitchToDownloadMode(link_, &unplug), PMC_SWITCH_OPEN_FAILED_115200);
  EXPECT_EQ(unplug.port_open, 1);
  EXPECT_FALSE(link_->IsOpen());

  // A link that is already open stays open and keeps working.
  StartPmc();
  EnterDownloadMode();
  // The failed open must not close a link that the caller had opened, which is why Sync is tried
  // again afterwards.
  EXPECT_EQ(PmcProtocol::SwitchToDownloadMode(link_, &observer_), PMC_SWITCH_OPEN_FAILED_9600);
  EXPECT_TRUE(link_->IsOpen());
  EXPECT_TRUE(PmcProtocol::Sync(link_));
  EXPECT_EQ(PmcProtocol::SwitchToDownloadMode(nullptr, nullptr), PMC_SWITCH_OPEN_FAILED_9600);
}

TEST_F(PmcLinkTest, EverySwitchReachesThePmc) {
  // The sentence is written and the port closed at once; it must arrive every time, as must
  // the reboot frame written right before a close.
  StartPmc();
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(PmcProtocol::SwitchToDownloadMode(link_, nullptr), PMC_SWITCH_READY) << round;
    ASSERT_TRUE(PmcProtocol::Sync(link_)) << round;
    PmcProtocol::Reboot(link_);
    link_->Close();
    // The reboot has no reply to wait for, so the simulator's total is polled. It grows over the
    // rounds: round 0 waits for 1 and round 19 for 20.
    ASSERT_TRUE(WaitFor([round](const PmcStatus& s) { return s.reboots == static_cast<uint64_t>(round + 1); }))
        << round;
    EXPECT_EQ(Pmc().status().mode, PmcMode::kApplication);
  }
  EXPECT_EQ(Pmc().status().mode_switches, 20u);
}

TEST_F(PmcLinkTest, SyncIsOneAttemptOfOneSecond) {
  PmcOptions options;
  // The first two syncs go unanswered and the third succeeds. The simulator counts all three,
  // which shows that Sync does not retry by itself.
  options.faults.unanswered_syncs = 2;
  StartPmc(options);
  ASSERT_EQ(PmcProtocol::SwitchToDownloadMode(link_, nullptr), PMC_SWITCH_READY);
  uint64_t start = plat::clock::now_ms();
  EXPECT_FALSE(PmcProtocol::Sync(link_));
  // The added 1 accepts a measured 999 ms, since the timeout and this clock may round differently.
  EXPECT_GE(plat::clock::now_ms() - start + 1, 1000u);
  EXPECT_FALSE(PmcProtocol::Sync(link_));
  EXPECT_TRUE(PmcProtocol::Sync(link_));
  EXPECT_EQ(Pmc().status().syncs, 3u);

  options.faults.unanswered_syncs = kEvery;
  Pmc().set_faults(options.faults);
  EXPECT_FALSE(PmcProtocol::Sync(link_));
  EXPECT_FALSE(PmcProtocol::Sync(link_));
  Pmc().set_faults({});
  EXPECT_TRUE(PmcProtocol::Sync(link_));
}

TEST_F(PmcLinkTest, VersionIsWhatArrives) {
  StartPmc();
  EnterDownloadMode();
  struct Case {
    size_t length;
    std::string text;
  };
  const Case cases[] = {{8, "PMCSIM01"}, {5, "PMCSI"}, {0, ""}};
  for (const Case& c : cases) {
    sim::pmc::PmcFaults faults;
    faults.version_length = c.length;
    Pmc().set_faults(faults);
    BYTE version[PMC_VERSION_LENGTH] = {};
    DWORD n = PmcProtocol::ReadVersion(link_, version);
    // The text is built from the returned count and not up to a terminator, so a short reply of 5
    // bytes gives "PMCSI" and none gives an empty string.
    EXPECT_EQ(std::string(version, version + n), c.text);
  }
  EXPECT_EQ(PmcProtocol::ReadVersion(link_, nullptr), 0u);
}

TEST_F(PmcLinkTest, RebootSendsTheRebootFrameAndWaitsForNothing) {
  StartPmc();
  EnterDownloadMode();
  PmcProtocol::Reboot(link_);
  EXPECT_TRUE(WaitFor([](const PmcStatus& s) { return s.mode == PmcMode::kApplication; }));
  EXPECT_EQ(Pmc().status().frames.back().command, CMD_REBOOT);
  // This also shows that the reboot took effect: in download mode the same Sync would be answered.
  EXPECT_FALSE(PmcProtocol::Sync(link_)) << "application mode answers no frame";
}

}  // namespace
}  // namespace pmc_test
