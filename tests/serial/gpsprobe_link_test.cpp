// The GPS test program's link: the reader thread, the ring, WM_SERIAL_RX, open and close.
#include "link_fixture.h"
#include "platform/sys/comm_ports.h"
#include "platform/sys/kernel_object.h"

namespace serial_test {
namespace {

using GpsprobeLinkTest = LinkTest;

TEST_F(GpsprobeLinkTest, ReceivedBytesReachTheOwnerThroughTheRing) {
  ASSERT_TRUE(OpenLink());
  EXPECT_TRUE(link_->IsOpen());
  const std::string cycle =
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
  Device().Send(cycle);
  ASSERT_TRUE(PumpUntil([&] { return received_.size() >= cycle.size(); }));
  EXPECT_EQ(received_, cycle);
  EXPECT_GE(notifications_, 1);
  EXPECT_EQ(last_wparam_, 0u);  // the notify code both programs pass
}

TEST_F(GpsprobeLinkTest, WritesGoOutWhileTheReaderWaits) {
  ASSERT_TRUE(OpenLink());
  const BYTE request[] = "$KXMT,0*16\r\n";
  EXPECT_EQ(link_->Write(request, 12), 12u);
  EXPECT_EQ(Device().Receive(12), "$KXMT,0*16\r\n");
}

TEST_F(GpsprobeLinkTest, LineSettingsAndTheRingLock) {
  ASSERT_TRUE(OpenLink(9600));
  EXPECT_EQ(HostBaud(), 9600u);
  // The lock is the system-wide semaphore "READ_SEM": opening it by name finds the link's.
  HANDLE same = CreateSemaphoreW(nullptr, 1, 1, u"READ_SEM");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(same);
  link_->Close();
  EXPECT_EQ(g_hReadSem, nullptr);
  // Reopened with other settings, as Connect after Disconnect does.
  ASSERT_TRUE(OpenLink(19200));
  EXPECT_EQ(HostBaud(), 19200u);
}

TEST_F(GpsprobeLinkTest, OpenOnAnOpenLinkFailsAndTheLinkKeepsWorking) {
  ASSERT_TRUE(OpenLink(9600));
  size_t handles = plat::handles::count();
  EXPECT_FALSE(OpenLink(115200));
  EXPECT_TRUE(link_->IsOpen());
  EXPECT_EQ(HostBaud(), 9600u);
  EXPECT_EQ(plat::handles::count(), handles);
  Device().Send("$GPGSA,A,3*00\r\n");
  EXPECT_TRUE(PumpUntil([&] { return received_ == "$GPGSA,A,3*00\r\n"; }));
}

TEST_F(GpsprobeLinkTest, AFailedOpenHoldsNothingAndALaterOpenSucceeds) {
  struct Case {
    const char* what;
    int port;
  };
  const Case cases[] = {{"unmapped port", 7}, {"negative port", -1}, {"port beyond the name buffer", 123456}};
  for (const Case& c : cases) {
    EXPECT_FALSE(OpenLink(9600, c.port)) << c.what;
    EXPECT_FALSE(link_->IsOpen()) << c.what;
    EXPECT_EQ(plat::handles::count(), handles_before_) << c.what;
    EXPECT_EQ(g_hReadSem, INVALID_HANDLE_VALUE) << c.what;
  }
  // A port held by someone else cannot be opened either.
  HANDLE holder = plat::comm::open_host_port(pty_->slave_path());
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(OpenLink());
  CloseHandle(holder);
  EXPECT_TRUE(OpenLink());
}

TEST_F(GpsprobeLinkTest, CloseWhileTheReaderWaitsEndsIt) {
  ASSERT_TRUE(OpenLink());
  size_t open_handles = plat::handles::count();
  EXPECT_EQ(open_handles, handles_before_ + 3);  // port, ring lock, reader thread
  PumpFor(20);  // the reader is in WaitCommEvent now
  link_->Close();
  EXPECT_FALSE(link_->IsOpen());
  EXPECT_EQ(plat::handles::count(), handles_before_);
  // The reader has ended: nothing it could post arrives any more, and the port is free.
  int before = notifications_;
  Device().Send("$GPGGA*00\r\n");
  PumpFor(50);
  EXPECT_EQ(notifications_, before);
  HANDLE port = plat::comm::open_host_port(pty_->slave_path());
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
  CloseHandle(port);
}

TEST_F(GpsprobeLinkTest, CloseOnAClosedLinkDoesNothing) {
  link_->Close();
  EXPECT_FALSE(link_->IsOpen());
  ASSERT_TRUE(OpenLink());
  link_->Close();
  link_->Close();
  EXPECT_EQ(plat::handles::count(), handles_before_);
}

TEST_F(GpsprobeLinkTest, APassThatDoesNotFitEmptiesTheRing) {
  drain_ = false;  // the owner falls behind
  ASSERT_TRUE(OpenLink());
  CCeRingBuffer* ring = link_->GetRingBuffer();
  // Looks into the ring under the ring lock, as the reader thread changes it.
  auto holds = [&](BYTE b) {
    WaitForSingleObject(g_hReadSem, INFINITE);
    bool found = false;
    for (LONG i = 0; i < CCeRingBuffer::kSize && !found; ++i) found = ring->At(i) == b;
    ReleaseSemaphore(g_hReadSem, 1, nullptr);
    return found;
  };
  Device().Send(std::string(4000, 'a'));
  ASSERT_TRUE(PumpUntil([&] { return ring->GetCount() == 4000; }));
  int before = notifications_;
  // Whatever passes the reader cuts this into, one of them no longer fits: the ring is emptied.
  Device().Send(std::string(4096, 'b'));
  ASSERT_TRUE(PumpUntil([&] { return !holds('a'); }));
  EXPECT_LE(ring->GetCount(), 4095);
  // The reader posts its notice after the pass; it arrives with the next messages pumped.
  EXPECT_TRUE(PumpUntil([&] { return notifications_ > before; }));
}

TEST_F(GpsprobeLinkTest, EachPassIsStoredOrDroppedAndAlwaysNotified) {
  ASSERT_TRUE(OpenLink());
  drain_ = false;
  CCeRingBuffer* ring = link_->GetRingBuffer();
  struct Case {
    const char* what;
    LONG held_before;
    LONG n;
    LONG held_after;
  };
  const Case cases[] = {
      {"nothing queued", 0, 0, 0},
      {"a failed read", 10, -1, 10},
      {"fits", 100, 200, 300},
      {"just fits", 3000, 1095, 4095},
      {"one too many", 3000, 1096, 0},
      {"a full reader buffer", 0, 4096, 0},
  };
  std::string bytes(4096, 'x');
  for (const Case& c : cases) {
    WaitForSingleObject(g_hReadSem, INFINITE);
    ring->Reset();
    ring->Put(reinterpret_cast<const BYTE*>(bytes.data()), c.held_before);
    ReleaseSemaphore(g_hReadSem, 1, nullptr);
    int before = notifications_;
    link_->StoreReceived(reinterpret_cast<const BYTE*>(bytes.data()), c.n);
    EXPECT_EQ(ring->GetCount(), c.held_after) << c.what;
    ASSERT_TRUE(PumpUntil([&] { return notifications_ == before + 1; })) << c.what;
  }
}

}  // namespace
}  // namespace serial_test
