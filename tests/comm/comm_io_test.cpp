// Reading and writing a port under its time-outs, on the platform clock.
#include <thread>

#include "comm_fixture.h"
#include "platform/sys/clock.h"

namespace comm_test {
namespace {

using CommIoTest = CommTest;

// `platform_ms` is measured on the platform clock, which the fixture runs 20 times faster: 1000
// here is about 50 ms of real time.
struct ReadResult {
  BOOL ok;
  std::string bytes;
  uint64_t platform_ms;
};

ReadResult ReadFrom(HANDLE port, DWORD count) {
  std::string buffer(count, '\0');
  DWORD got = 0;
  uint64_t start = plat::clock::now_ms();
  BOOL ok = ReadFile(port, buffer.data(), count, &got, nullptr);
  // Cuts the buffer to what arrived, so a read that timed out early compares equal to just its own
  // bytes.
  buffer.resize(got);
  return {ok, buffer, plat::clock::now_ms() - start};
}

TEST_F(CommIoTest, BytesTravelBothWays) {
  HANDLE port = Open();
  SetTimeouts(port, 0, 0, 1000);
  DeviceSends("$GPRMC,1*00\r\n");
  ReadResult r = ReadFrom(port, 13);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, "$GPRMC,1*00\r\n");

  const char request[] = "$KXMT,0*4F\r\n";
  DWORD written = 0;
  // The array holds 13 bytes with its closing zero; 12 keeps that zero off the line.
  EXPECT_TRUE(WriteFile(port, request, 12, &written, nullptr));
  EXPECT_EQ(written, 12u);
  EXPECT_EQ(DeviceReceives(12), request);

  // All 256 byte values pass unchanged: the line is raw.
  std::string all;
  // The range includes 0x0D, 0x11 and 0x13, which a terminal could translate or take as flow
  // control, and 0, which is why lengths are passed along instead of relying on a terminator.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  ASSERT_TRUE(WriteFile(port, all.data(), 256, &written, nullptr));
  EXPECT_EQ(DeviceReceives(256), all);
  DeviceSends(all);
  EXPECT_EQ(ReadFrom(port, 256).bytes, all);
}

TEST_F(CommIoTest, QueueCountIsWhatIsWaiting) {
  HANDLE port = Open();
  DeviceSends(std::string(700, 'x'));
  EXPECT_EQ(WaitQueued(port, 700), 700u);
  // An interval of MAXDWORD with both totals 0 makes a read return at once with what is queued, so
  // the 700 bytes have to be there first. Taking 300 leaves the 400 checked below.
  SetTimeouts(port, MAXDWORD, 0, 0);
  EXPECT_EQ(ReadFrom(port, 300).bytes.size(), 300u);
  EXPECT_EQ(WaitQueued(port, 400), 400u);
}

TEST_F(CommIoTest, ReadTimeouts) {
  struct Case {
    const char* what;
    COMMTIMEOUTS timeouts;
    std::string waiting;  // already queued when the read starts
    DWORD count;
    std::string expect;
    uint64_t at_least_ms;  // platform time the read must wait
  };
  // The time-out fields are interval, read multiplier, read constant, write multiplier, write
  // constant. The read total is multiplier times requested count plus constant: 100 * 4 + 0 = 400
  // for the multiplier case, although only one byte comes. With interval 5000 and total 300, the
  // total ends the read first.
  const Case cases[] = {
      {"total constant, nothing comes", {0, 0, 1000, 0, 0}, "", 1, "", 1000},
      {"total constant, part comes", {0, 0, 500, 0, 0}, "ab", 5, "ab", 500},
      {"total multiplier", {0, 100, 0, 0, 0}, "a", 4, "a", 400},
      {"return at once", {MAXDWORD, 0, 0, 0, 0}, "", 8, "", 0},
      {"return at once with what is queued", {MAXDWORD, 0, 0, 0, 0}, "xyz", 8, "xyz", 0},
      {"interval after the last byte", {100, 0, 0, 0, 0}, "abc", 10, "abc", 100},
      {"interval bounded by the total", {5000, 0, 300, 0, 0}, "q", 10, "q", 300},
      {"first byte only", {MAXDWORD, MAXDWORD, 400, 0, 0}, "", 4, "", 400},
      {"first byte there", {MAXDWORD, MAXDWORD, 400, 0, 0}, "k", 4, "k", 0},
      {"count met before any time-out", {0, 0, 100000, 0, 0}, "12345", 5, "12345", 0},
  };
  HANDLE port = Open();
  for (const Case& c : cases) {
    // Bytes left by a case that failed must not reach the next one.
    ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
    COMMTIMEOUTS t = c.timeouts;
    ASSERT_TRUE(SetCommTimeouts(port, &t));
    if (!c.waiting.empty()) {
      DeviceSends(c.waiting);
      // With the bytes queued beforehand, the time measured is the read's own wait and not the
      // trip over the line.
      ASSERT_EQ(WaitQueued(port, static_cast<DWORD>(c.waiting.size())), c.waiting.size()) << c.what;
    }
    ReadResult r = ReadFrom(port, c.count);
    EXPECT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.bytes, c.expect) << c.what;
    // A reading one millisecond short still passes, 999 for 1000. There is no upper limit, so a
    // slow host doesn't fail a case.
    EXPECT_GE(r.platform_ms + 1, c.at_least_ms) << c.what;
  }
}

TEST_F(CommIoTest, ByteArrivingLaterEndsAFirstByteRead) {
  HANDLE port = Open();
  // MAXDWORD in both interval and multiplier makes the first byte end the read, with 60000 ms as
  // the limit. One byte of the four requested is therefore enough.
  SetTimeouts(port, MAXDWORD, MAXDWORD, 60000);
  std::thread device([this] {
    plat::clock::sleep_ms(200);
    DeviceSends("Z");
  });
  ReadResult r = ReadFrom(port, 4);
  // A std::thread that is still joinable when destroyed ends the program, so the join comes before
  // the checks.
  device.join();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, "Z");
  EXPECT_LT(r.platform_ms, 60000u);
}

TEST_F(CommIoTest, WriteGivesUpWhenTheLineStaysFull) {
  // Nobody reads the far end: the host queue fills and the write time-out ends the write.
  HANDLE port = Open();
  COMMTIMEOUTS t{0, 0, 0, 0, 300};
  ASSERT_TRUE(SetCommTimeouts(port, &t));
  // 4 MiB is meant to exceed what the host queues for an unread pty, so the write stops partway.
  std::string big(4 << 20, 'w');
  DWORD written = 0;
  uint64_t start = plat::clock::now_ms();
  // A write that times out still returns TRUE; only the short count tells.
  EXPECT_TRUE(WriteFile(port, big.data(), static_cast<DWORD>(big.size()), &written, nullptr));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, big.size());
  EXPECT_GE(plat::clock::now_ms() - start + 1, 300u);
}

TEST_F(CommIoTest, ReadAfterTheFarEndIsGoneFails) {
  HANDLE port = Open();
  SetTimeouts(port, 0, 0, 1000);
  pty_.reset();  // the device is unplugged
  char b;
  // Starts non-zero so that 0 shows the failed read reset it. The failure must also be told apart
  // from a time-out, which would return TRUE with 0 bytes.
  DWORD got = 7;
  EXPECT_FALSE(ReadFile(port, &b, 1, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(port, "x", 1, &written, nullptr));
}

}  // namespace
}  // namespace comm_test
