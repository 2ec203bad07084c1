// The PMC's firmware without a line: modes, answers, the image check, the received file and
// the faults.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pmc_model.h"
#include "pmc_wire.h"
#include "temp_profile.h"
#include "wire_frames.h"

namespace {

using namespace sim::pmc;
using sim_pmc_test::BlockFrames;
using sim_pmc_test::Frame;
using sim_pmc_test::PatchedImage;

// Drives a PmcModel one byte at a time without a thread or a pty, so each answer is known as soon
// as its last byte is fed. profile_ is declared before model_: the temporary profile is already
// the current one when the model is made, and is still there when the model goes.
class ModelTest : public ::testing::Test {
 protected:
  // The replies to `bytes`, in order, and the delay of the last one.
  std::string Feed(const std::string& bytes, bool heard = true) {
    std::string replies;
    for (char c : bytes) {
      if (auto r = model_.receive(static_cast<uint8_t>(c), heard)) {
        replies += r->bytes;
        // Kept until the next reply: bytes that bring no answer leave the earlier delay in place,
        // so a test has to read it after an answered frame.
        last_delay_ = r->delay_ms;
      }
    }
    return replies;
  }
  void EnterDownloadMode() {
    Feed(std::string(kModeSwitchSentence));
    ASSERT_EQ(model_.status().mode, PmcMode::kDownload);
  }
  // Sends the image's blocks; the answer to each.
  std::string SendImage(const std::vector<uint8_t>& image) {
    std::string answers;
    for (const std::string& f : BlockFrames(image)) answers += Feed(f);
    return answers;
  }
  std::filesystem::path Received() const { return profile_.root() / "sim" / "pmc-received.bin"; }
  std::vector<uint8_t> ReadReceived() const {
    std::ifstream in(Received(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  testing_support::TempProfile profile_;
  PmcModel model_{PmcOptions{}};
  double last_delay_ = -1;
};

TEST_F(ModelTest, ApplicationModeWaitsForTheSentenceOnly) {
  EXPECT_EQ(model_.baud(), kApplicationBaud);
  // A frame, another sentence and the right one without its "\n" all leave the mode as it was.
  EXPECT_EQ(Feed(Frame(kCmdSync) + "$KXMT,0*16\r\n$KXMT,9*07\r"), "");
  EXPECT_EQ(model_.status().mode, PmcMode::kApplication);
  // The doubled "$" breaks off the match just as it begins; the second one has to count as a new
  // first character for the switch to be seen.
  EXPECT_EQ(Feed("$$KXMT,9*07\r\n"), "");
  EXPECT_EQ(model_.status().mode, PmcMode::kDownload);
  EXPECT_EQ(model_.baud(), kDownloadBaud);
  EXPECT_EQ(model_.status().mode_switches, 1u);
}

TEST_F(ModelTest, DownloadModeAnswersSyncAndVersionAndRebootsSilently) {
  EnterDownloadMode();
  EXPECT_EQ(Feed(Frame(kCmdSync)), "A");
  EXPECT_EQ(Feed(Frame(kCmdGetVersion)), "PMCSIM01");
  EXPECT_EQ(Feed(Frame(kCmdReboot)), "");
  EXPECT_EQ(model_.status().mode, PmcMode::kApplication);
  EXPECT_EQ(model_.status().reboots, 1u);
  EXPECT_EQ(Feed(Frame(kCmdSync)), "") << "application mode does not speak frames";
  EnterDownloadMode();
  EXPECT_EQ(Feed(Frame(kCmdSync)), "A");
}

TEST_F(ModelTest, OnlyGoodFramesAreAnswered) {
  EnterDownloadMode();
  // The last entry holds the right checksum in the wrong form. 0x81 + 0x10 + 0x82 is 0x113, so the
  // checksum is 0x100 - 0x13 = 0xED, and the pair 0x80 0x6D also decodes to 0x80 + 0x6D = 0xED.
  // Escapes are for 0x80 to 0x8F, so 0xED has to come as a single byte.
  const std::string unanswered[] = {
      Frame(kCmdSync, {}, 1),                          // wrong checksum
      Frame(kCmdSync, {0x00}),                         // data on a sync
      Frame(kCmdData, std::vector<uint8_t>(1000, 1)),  // a short block
      Frame(0x33),                                     // no such command
      sim_pmc_test::Bytes({0x81, 0x10, 0x80, 0x6D, 0x82}),  // escaped checksum that needs none
  };
  for (const std::string& f : unanswered) EXPECT_EQ(Feed(f), "") << testing::PrintToString(f);
  // Each of the five is counted once, the unknown command too, and the sync after them shows that
  // the model is ready for a new frame.
  EXPECT_EQ(model_.status().bad_frames, std::size(unanswered));
  EXPECT_EQ(Feed(Frame(kCmdSync)), "A");
}

TEST_F(ModelTest, BytesSentAtAnotherSpeedAreNotHeard) {
  Feed(std::string(kModeSwitchSentence), false);
  EXPECT_EQ(model_.status().mode, PmcMode::kApplication);
  EnterDownloadMode();
  EXPECT_EQ(Feed(Frame(kCmdSync), false), "");
  // Half a frame heard, the rest not: the frame is lost.
  std::string sync = Frame(kCmdSync);
  EXPECT_EQ(Feed(sync.substr(0, 2)) + Feed(sync.substr(2), false), "");
  // Three runs went unheard: the sentence, one whole sync, and a sync less the two bytes that were
  // heard.
  EXPECT_EQ(model_.status().unheard_bytes, kModeSwitchSentence.size() + sync.size() + sync.size() - 2);
  EXPECT_EQ(Feed(sync), "A");
}

TEST_F(ModelTest, ImageWithRightHeaderIsWrittenWithoutPadding) {
  for (size_t size : {size_t{1025}, size_t{2048}, size_t{2500}, size_t{3000}}) {
    EnterDownloadMode();
    std::vector<uint8_t> image = PatchedImage(size, static_cast<uint32_t>(size));
    // Rounded up to whole blocks: (1025 + 1023) / 1024 = 2, (2048 + 1023) / 1024 = 2, (2500 +
    // 1023) / 1024 = 3.
    size_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
    EXPECT_EQ(SendImage(image), std::string(blocks, 'A')) << size;
    EXPECT_EQ(ReadReceived(), image) << size;
    EXPECT_EQ(model_.status().last_image, image) << size;
    Feed(Frame(kCmdReboot));
  }
  EXPECT_EQ(model_.status().images_received, 4u);
}

TEST_F(ModelTest, ImageWhoseHeaderDoesNotMatchIsRefused) {
  struct Case {
    const char* name;
    size_t size;
    size_t offset;  // header byte changed
    uint8_t change;
    const char* reason;
  };
  // Byte 9 is the second byte of the little-endian size. 2500 is 0x09C4: 0x09 ^ 0x0C = 0x05 gives
  // 0x05C4, which ends in the second of the three blocks sent, and 0x09 ^ 0x04 = 0x0D gives
  // 0x0DC4, more than the 3072 bytes they hold.
  const Case cases[] = {
      {"size ends in an earlier block", 2500, 9, 0x0C, "size field"},  // 1476
      {"size beyond the blocks", 2500, 9, 0x04, "size field"},         // 3524
      {"CRC-32 one bit off", 2500, 12, 0x01, "CRC-32 field"},
      {"a byte of data changed", 2500, 100, 0x40, "CRC-32 field"},
      {"single block left unpatched", 1000, 8, 0x00, "size field"},
  };
  EnterDownloadMode();
  for (const Case& c : cases) {
    std::vector<uint8_t> image = PatchedImage(c.size, 7);
    // An image of one block has its size and CRC-32 fields cleared, and the case's offset and
    // change are not used.
    if (c.size <= kBlockBytes)
      std::fill(image.begin() + 8, image.begin() + 16, 0);
    else
      image[c.offset] ^= c.change;
    std::string answers = SendImage(image);
    EXPECT_EQ(answers.back(), kNak) << c.name;
    EXPECT_EQ(answers.substr(0, answers.size() - 1), std::string(answers.size() - 1, 'A')) << c.name;
    EXPECT_NE(model_.status().last_rejection.find(c.reason), std::string::npos)
        << c.name << ": " << model_.status().last_rejection;
  }
  EXPECT_FALSE(std::filesystem::exists(Received()));
  EXPECT_EQ(model_.status().images_rejected, std::size(cases));
}

TEST_F(ModelTest, SyncStartsAnImageAfresh) {
  EnterDownloadMode();
  std::vector<uint8_t> image = PatchedImage(3000, 3);
  std::vector<std::string> frames = BlockFrames(image);
  // Two of the three blocks are left pending. Had the sync not dropped them, the image sent next
  // would follow on behind them and fail its check.
  Feed(frames[0]);
  Feed(frames[1]);
  EXPECT_EQ(Feed(Frame(kCmdSync)), "A");
  EXPECT_EQ(SendImage(image), "AAA");
  EXPECT_EQ(ReadReceived(), image);
}

TEST_F(ModelTest, FaultsChangeTheAnswers) {
  struct Case {
    const char* name;
    PmcFaults faults;
    std::string syncs;   // answers to four syncs
    std::string blocks;  // answers to the blocks of a 4000-byte image
    double last_delay;
  };
  PmcFaults two_silent_syncs;
  two_silent_syncs.unanswered_syncs = 2;
  PmcFaults no_syncs;
  no_syncs.unanswered_syncs = kEvery;
  PmcFaults silent_third;
  // Blocks are counted from 1, and 4000 bytes make four. With the third unanswered the fourth is
  // still sent, and its "N" says that the image came up short.
  silent_third.silent_block = 3;
  PmcFaults wrong_second;
  wrong_second.wrong_ack_block = 2;
  wrong_second.wrong_ack = '?';
  PmcFaults slow_last;
  slow_last.slow_ack_block = 4;
  slow_last.slow_ack_ms = 1500;
  PmcFaults slow_every;
  slow_every.slow_ack_block = kEvery;
  slow_every.slow_ack_ms = 300;
  const Case cases[] = {
      {"none", {}, "AAAA", "AAAA", 0},
      {"two syncs unanswered", two_silent_syncs, "AA", "AAAA", 0},
      {"no sync answered", no_syncs, "", "AAAA", 0},
      {"third block unanswered, so the image is short", silent_third, "AAAA", "AAN", 0},
      {"second block answered wrong", wrong_second, "AAAA", "A?AA", 0},
      {"last block slow", slow_last, "AAAA", "AAAA", 1500},
      {"every block slow", slow_every, "AAAA", "AAAA", 300},
  };
  EnterDownloadMode();
  for (const Case& c : cases) {
    // The count of silent syncs has to start here: in the second case the four syncs of the first
    // have already gone by, yet two more are to be dropped.
    model_.set_faults(c.faults);
    std::string syncs;
    for (int i = 0; i < 4; ++i) syncs += Feed(Frame(kCmdSync));
    EXPECT_EQ(syncs, c.syncs) << c.name;
    EXPECT_EQ(SendImage(PatchedImage(4000, 4)).substr(0, 4), c.blocks) << c.name;
    EXPECT_EQ(last_delay_, c.last_delay) << c.name;
  }
}

TEST_F(ModelTest, ShortVersionSendsOnlyItsFirstBytes) {
  PmcFaults faults;
  faults.version_length = 5;
  model_.set_faults(faults);
  EnterDownloadMode();
  EXPECT_EQ(Feed(Frame(kCmdGetVersion)), "PMCSI");
  faults.version_length = 0;
  model_.set_faults(faults);
  EXPECT_EQ(Feed(Frame(kCmdGetVersion)), "");
  EXPECT_EQ(model_.status().version_requests, 2u);
}

TEST_F(ModelTest, KeepsTheLatestGoodFrames) {
  EnterDownloadMode();
  Feed(Frame(kCmdSync) + Frame(kCmdSync, {}, 1) + Frame(kCmdGetVersion));
  ASSERT_EQ(model_.status().frames.size(), 2u);
  EXPECT_EQ(model_.status().frames[0].command, kCmdSync);
  EXPECT_EQ(model_.status().frames[1].command, kCmdGetVersion);
  // With the two already logged this makes kFrameLog + 2 good frames, so the log has to drop some
  // to stay at its limit.
  for (size_t i = 0; i < PmcModel::kFrameLog; ++i) Feed(Frame(kCmdSync));
  EXPECT_EQ(model_.status().frames.size(), PmcModel::kFrameLog);
}

}  // namespace
