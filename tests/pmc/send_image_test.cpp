// The image transfer against the simulated PMC: blocks, padding, the header patch, progress,
// and the transfer stopping at the first block that is not acknowledged.
#include <zlib.h>

#include <algorithm>

#include "platform/sys/clock.h"
#include "pmc_link_fixture.h"

namespace pmc_test {
namespace {

using sim::pmc::FrameRecord;
using sim::pmc::PmcFaults;
using sim::pmc::PmcOptions;
using sim::pmc::PmcStatus;

std::vector<BYTE> Pattern(DWORD size, DWORD seed) {
  std::vector<BYTE> image(size);
  DWORD x = seed;
  for (DWORD i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    image[i] = static_cast<BYTE>(x >> 16);
  }
  return image;
}

// The image as it must travel: size and CRC-32 in bytes 8..15.
std::vector<BYTE> Patched(std::vector<BYTE> image) {
  DWORD size = static_cast<DWORD>(image.size());
  uLong crc = crc32(crc32(0L, Z_NULL, 0), image.data() + 32, size - 32);
  for (int i = 0; i < 4; ++i) {
    image[8 + i] = static_cast<BYTE>(size >> (8 * i));
    image[12 + i] = static_cast<BYTE>(crc >> (8 * i));
  }
  return image;
}

class SendImageTest : public PmcLinkTest {
 protected:
  BOOL Send(std::vector<BYTE>& image) {
    return PmcProtocol::SendImage(link_, image.data(), static_cast<DWORD>(image.size()), &observer_);
  }
};

TEST_F(SendImageTest, BlocksPaddingHeaderAndProgress) {
  struct Case {
    DWORD size;
    bool patched;  // the header is filled in (there is a CMD_DATA block)
    std::vector<BYTE> commands;
    std::vector<DWORD> progress;
    DWORD padding;  // 0xFF bytes behind the image in the last block
  };
  const Case cases[] = {
      {2500, true, {CMD_DATA, CMD_DATA, CMD_DATA_LAST}, {0, 1024}, 572},
      {2048, true, {CMD_DATA, CMD_DATA_LAST}, {0}, 0},
      {3000, true, {CMD_DATA, CMD_DATA, CMD_DATA_LAST}, {0, 1024}, 72},
      {1025, true, {CMD_DATA, CMD_DATA_LAST}, {0}, 1023},
      {1024, false, {CMD_DATA_LAST}, {}, 0},
      {1000, false, {CMD_DATA_LAST}, {}, 24},
  };
  StartPmc();
  EnterDownloadMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // A small image must already carry its header: the transfer leaves it as it is.
    std::vector<BYTE> file = c.patched ? Pattern(c.size, c.size) : Patched(Pattern(c.size, c.size));
    std::vector<BYTE> image = file;
    observer_.progress.clear();
    ASSERT_TRUE(PmcProtocol::Sync(link_));
    EXPECT_TRUE(Send(image));
    std::vector<BYTE> sent = Patched(file);
    EXPECT_EQ(image, sent) << "the memory copy carries the header as sent";
    EXPECT_EQ(observer_.progress, c.progress);

    std::vector<FrameRecord> frames = DataFrames();
    ASSERT_EQ(frames.size(), c.commands.size());
    std::vector<BYTE> joined;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].command, c.commands[i]) << "block " << i;
      ASSERT_EQ(frames[i].data.size(), PMC_BLOCK_SIZE);
      joined.insert(joined.end(), frames[i].data.begin(), frames[i].data.end());
    }
    std::vector<BYTE> expected = sent;
    expected.resize(expected.size() + c.padding, 0xFF);
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(Received(), sent);
  }
}

TEST_F(SendImageTest, SmallImageTravelsWithItsHeaderUnpatched) {
  StartPmc();
  EnterDownloadMode();
  std::vector<BYTE> image = Pattern(1000, 5);
  std::vector<BYTE> file = image;
  // The PMC finds no size and CRC it can check, and refuses the image.
  EXPECT_FALSE(Send(image));
  EXPECT_EQ(image, file);
  std::vector<FrameRecord> frames = DataFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].command, CMD_DATA_LAST);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), frames[0].data.begin()));
  EXPECT_EQ(std::count(frames[0].data.begin() + 1000, frames[0].data.end(), 0xFF), 24);
  EXPECT_EQ(Pmc().status().images_rejected, 1u);
}

TEST_F(SendImageTest, StopsAtTheFirstBlockNotAcknowledged) {
  struct Case {
    const char* name;
    PmcFaults faults;
    DWORD blocks_sent;
    DWORD min_ms;  // platform time the transfer takes at least
  };
  PmcFaults silent_third;
  silent_third.silent_block = 3;
  PmcFaults wrong_second;
  wrong_second.wrong_ack_block = 2;
  PmcFaults slow_first;
  slow_first.slow_ack_block = 1;
  slow_first.slow_ack_ms = 1500;
  const Case cases[] = {
      {"no answer to the third block", silent_third, 3, 2 * 100 + 1000},
      {"a wrong answer to the second block", wrong_second, 2, 100},
      {"the first answer after the time-out", slow_first, 1, 1000},
  };
  StartPmc();
  EnterDownloadMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pmc().set_faults(c.faults);
    ASSERT_TRUE(PmcProtocol::Sync(link_));
    std::vector<BYTE> image = Pattern(4000, 1);
    observer_.progress.clear();
    uint64_t start = plat::clock::now_ms();
    EXPECT_FALSE(Send(image));
    EXPECT_GE(plat::clock::now_ms() - start + 1, c.min_ms);
    // Every block up to the failing one went out once, and nothing after it.
    std::vector<DWORD> progress;
    for (DWORD b = 0; b < c.blocks_sent; ++b) progress.push_back(b * PMC_BLOCK_SIZE);
    EXPECT_EQ(observer_.progress, progress);
    ASSERT_TRUE(WaitFor([&](const PmcStatus& s) { return DataFrames(s).size() == c.blocks_sent; }));
  }
  EXPECT_EQ(Pmc().status().images_received, 0u);
}

TEST_F(SendImageTest, SlowAnswerWithinTheTimeOutIsEnough) {
  // At this speed the answer comes 175 ms of real time before the time-out would end the
  // wait: a busy machine does not make it late.
  plat::clock::set_speed(4);
  PmcOptions options;
  options.faults.slow_ack_block = sim::pmc::kEvery;
  options.faults.slow_ack_ms = 300;
  StartPmc(options);
  EnterDownloadMode();
  std::vector<BYTE> image = Pattern(2100, 2);
  EXPECT_TRUE(Send(image));
  EXPECT_EQ(Received(), Patched(Pattern(2100, 2)));
}

TEST_F(SendImageTest, NothingToSend) {
  StartPmc();
  EnterDownloadMode();
  BYTE one = 0;
  EXPECT_FALSE(PmcProtocol::SendImage(link_, &one, 0, &observer_));
  EXPECT_FALSE(PmcProtocol::SendImage(link_, nullptr, 10, &observer_));
  EXPECT_FALSE(PmcProtocol::SendImage(nullptr, &one, 1, &observer_));
  EXPECT_TRUE(DataFrames().empty());
}

}  // namespace
}  // namespace pmc_test
