// The receive ring: positions, wrap-around, the full ring, and the ring lock around Get.
#include <gtest/gtest.h>

#include <future>
#include <numeric>
#include <vector>

#include "ce_ring_buffer.h"

namespace {

class RingBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A count and maximum of one make the semaphore a plain lock that any thread may release.
    // g_hReadSem must name it before a test calls Get, which waits on that global.
    lock_ = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    g_hReadSem = lock_;
  }
  void TearDown() override {
    // Clear the global before the handle is closed, so that it never names a closed handle.
    g_hReadSem = INVALID_HANDLE_VALUE;
    CloseHandle(lock_);
  }

  // Moves both positions to `position` with the ring empty.
  void MoveTo(LONG position) {
    // The move is a Put and a Get of `position` bytes, so it lands there only when both positions
    // start at 0, as after SetUp or Reset. The limit is 4095, the most the ring holds.
    std::vector<BYTE> filler(position, 0xEE), sink(position);
    ASSERT_TRUE(ring_.Put(filler.data(), position));
    ASSERT_EQ(ring_.Get(sink.data(), position), position);
  }

  // The values count up from `first` and wrap after 255, so a long run repeats every 256 bytes.
  static std::vector<BYTE> Bytes(LONG n, BYTE first = 1) {
    std::vector<BYTE> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
  }

  // True when the lock is free (and leaves it free).
  bool LockIsFree() {
    // With a zero timeout the wait never blocks. Success means this call has just taken the lock,
    // hence the release.
    if (WaitForSingleObject(lock_, 0) != WAIT_OBJECT_0) return false;
    ReleaseSemaphore(lock_, 1, nullptr);
    return true;
  }

  HANDLE lock_ = nullptr;
  CCeRingBuffer ring_;
};

TEST_F(RingBufferTest, StartsEmptyAndZeroed) {
  EXPECT_EQ(ring_.GetCount(), 0);
  EXPECT_EQ(ring_.WritePosition(), 0);
  EXPECT_EQ(ring_.ReadPosition(), 0);
  for (LONG i = 0; i < CCeRingBuffer::kSize; ++i) ASSERT_EQ(ring_.At(i), 0) << i;
}

TEST_F(RingBufferTest, PutAndGetAcrossTheEnd) {
  struct Case {
    LONG start;
    LONG n;
  };
  // The ring has 4096 slots. 4090 + 10 crosses the end; 4095 + 1 and 4086 + 10 stop exactly at it,
  // leaving the write position at 0; 1 + 4095 does the same with a full ring. 2048 + 4000 ends at
  // 6048 - 4096 = 1952.
  const Case cases[] = {{4090, 10}, {4095, 1}, {4095, 2}, {0, 4095}, {1, 4095}, {2048, 4000}, {4086, 10}};
  for (const Case& c : cases) {
    // MoveTo counts from 0, so the positions left by the previous case must go first.
    ring_.Reset();
    MoveTo(c.start);
    std::vector<BYTE> in = Bytes(c.n);
    ASSERT_TRUE(ring_.Put(in.data(), c.n)) << c.start;
    EXPECT_EQ(ring_.GetCount(), c.n);
    EXPECT_EQ(ring_.WritePosition(), (c.start + c.n) % CCeRingBuffer::kSize);
    for (LONG i = 0; i < c.n; ++i)
      ASSERT_EQ(ring_.At((c.start + i) % CCeRingBuffer::kSize), in[i]) << c.start << "+" << i;
    std::vector<BYTE> out(c.n);
    EXPECT_EQ(ring_.Get(out.data(), c.n), c.n);
    EXPECT_EQ(out, in) << c.start;
    EXPECT_EQ(ring_.GetCount(), 0);
  }
}

TEST_F(RingBufferTest, TenBytesAt4090SplitSixAndFour) {
  MoveTo(4090);
  const BYTE in[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  ASSERT_TRUE(ring_.Put(in, 10));
  EXPECT_EQ(ring_.At(4090), '0');
  EXPECT_EQ(ring_.At(4095), '5');
  EXPECT_EQ(ring_.At(0), '6');
  EXPECT_EQ(ring_.At(3), '9');
  EXPECT_EQ(ring_.WritePosition(), 4);
  BYTE out[4];
  EXPECT_EQ(ring_.Get(out, 4), 4);
  EXPECT_EQ(std::string(out, out + 4), "0123");
  EXPECT_EQ(ring_.ReadPosition(), 4094);
}

TEST_F(RingBufferTest, AFullRingRefusesAndKeepsWhatItHolds) {
  std::vector<BYTE> in = Bytes(4095);
  ASSERT_TRUE(ring_.Put(in.data(), 4095));
  EXPECT_EQ(ring_.GetCount(), 4095);
  const BYTE more = 0x55;
  // One slot is still unused at 4095 bytes, yet a single byte is refused: the capacity is kSize -
  // 1.
  EXPECT_FALSE(ring_.Put(&more, 1));
  EXPECT_EQ(ring_.GetCount(), 4095);
  EXPECT_EQ(ring_.WritePosition(), 4095);
  std::vector<BYTE> out(4095);
  // `out` has room for 4095 bytes, so asking for 5000 relies on Get stopping at the held count.
  EXPECT_EQ(ring_.Get(out.data(), 5000), 4095);
  EXPECT_EQ(out, in);
}

TEST_F(RingBufferTest, MoreThanTheFreeSpaceIsRefusedWhole) {
  // The reader never offers more than fits; a caller that does must not overwrite held bytes.
  std::vector<BYTE> in = Bytes(4000);
  ASSERT_TRUE(ring_.Put(in.data(), 4000));
  // 4000 + 96 is 4096, one more than fits, so not even the first 95 bytes may go in. The same
  // buffer offered as 95 bytes fills the ring exactly.
  std::vector<BYTE> extra = Bytes(96, 0xA0);
  EXPECT_FALSE(ring_.Put(extra.data(), 96));
  EXPECT_FALSE(ring_.Put(extra.data(), -1));
  EXPECT_EQ(ring_.GetCount(), 4000);
  EXPECT_TRUE(ring_.Put(extra.data(), 95));
  EXPECT_EQ(ring_.GetCount(), 4095);
}

TEST_F(RingBufferTest, GetDeliversAtMostWhatIsHeld) {
  BYTE out[16] = {};
  EXPECT_EQ(ring_.Get(out, 16), 0);
  EXPECT_EQ(ring_.ReadPosition(), 0);
  EXPECT_EQ(ring_.WritePosition(), 0);
  const BYTE in[3] = {7, 8, 9};
  ASSERT_TRUE(ring_.Put(in, 3));
  EXPECT_EQ(ring_.Get(out, 0), 0);
  EXPECT_EQ(ring_.Get(out, 16), 3);
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(ring_.Get(out, 16), 0);
  EXPECT_EQ(ring_.ReadPosition(), 3);
}

TEST_F(RingBufferTest, ResetEmptiesAndZeroes) {
  MoveTo(100);
  // The values run from 0x80 to 0xB1 and none is zero, so zeros at 100 to 149 afterwards can only
  // come from Reset.
  std::vector<BYTE> in = Bytes(50, 0x80);
  ASSERT_TRUE(ring_.Put(in.data(), 50));
  ring_.Reset();
  EXPECT_EQ(ring_.GetCount(), 0);
  EXPECT_EQ(ring_.WritePosition(), 0);
  EXPECT_EQ(ring_.ReadPosition(), 0);
  for (LONG i = 100; i < 150; ++i) ASSERT_EQ(ring_.At(i), 0);
}

TEST_F(RingBufferTest, GetHoldsTheRingLockAndReleasesIt) {
  const BYTE in[2] = {1, 2};
  ASSERT_TRUE(ring_.Put(in, 2));
  ASSERT_EQ(WaitForSingleObject(lock_, 0), WAIT_OBJECT_0);  // the reader holds the lock
  auto getting = std::async(std::launch::async, [this] {
    BYTE out[2];
    return ring_.Get(out, 2);
  });
  // This has to be an EXPECT: leaving the test here would destroy the future, whose destructor
  // waits for a Get that is itself still waiting for the lock.
  EXPECT_EQ(getting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
  ReleaseSemaphore(lock_, 1, nullptr);
  EXPECT_EQ(getting.get(), 2);
  EXPECT_TRUE(LockIsFree());
  BYTE out[2];
  EXPECT_EQ(ring_.Get(out, 2), 0);  // the empty path releases it too
  EXPECT_TRUE(LockIsFree());
}

}  // namespace
