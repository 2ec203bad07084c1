// The PMC's frame parser: good frames with escaping, and each way a frame can be broken.
#include <gtest/gtest.h>

#include "frame_parser.h"
#include "pmc_wire.h"
#include "wire_frames.h"

namespace {

using sim::pmc::FrameFault;
using sim::pmc::FrameParser;
using sim::pmc::ParsedFrame;
using sim_pmc_test::Bytes;
using sim_pmc_test::Frame;

// Feeds one byte at a time and collects a frame at the byte that completes or cuts it. A frame
// still open at the end is not reported. The cast keeps bytes from 0x80 up from turning negative
// where char is signed.
std::vector<ParsedFrame> Parse(const std::string& bytes) {
  FrameParser parser;
  std::vector<ParsedFrame> frames;
  for (char c : bytes)
    if (auto f = parser.feed(static_cast<uint8_t>(c))) frames.push_back(*f);
  return frames;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<FrameFault> faults;  // one per frame reported
};

TEST(FrameParserTest, ReportsEachFrameWithItsFault) {
  // 0x81 starts a frame and 0x82 ends it. Command, unescaped data and checksum add up to 0xFD in
  // the low byte: 0x10 + 0xED, or 0x12 + 0x81 + 0x01 + 0x69. A byte such as 0x8F travels as 0x80
  // 0x0F, and the checksum is escaped in the same way. A start inside a frame reports the cut
  // frame and opens the next.
  const Case cases[] = {
      {"sync", Bytes({0x81, 0x10, 0xED, 0x82}), {FrameFault::kNone}},
      {"escaped data", Bytes({0x81, 0x12, 0x80, 0x01, 0x01, 0x69, 0x82}), {FrameFault::kNone}},
      {"escaped checksum", Bytes({0x81, 0x12, 0x5C, 0x80, 0x0F, 0x82}), {FrameFault::kNone}},
      {"bytes before the start are skipped", Bytes({0x00, 0x41, 0x82, 0x81, 0x10, 0xED, 0x82}), {FrameFault::kNone}},
      {"checksum one off", Bytes({0x81, 0x10, 0xEE, 0x82}), {FrameFault::kChecksum}},
      {"no checksum", Bytes({0x81, 0x10, 0x82}), {FrameFault::kEmpty}},
      {"no command", Bytes({0x81, 0x82}), {FrameFault::kEmpty}},
      {"escape then a high byte", Bytes({0x81, 0x12, 0x80, 0x10, 0x5D, 0x82}), {FrameFault::kEscape}},
      {"escape right before the end", Bytes({0x81, 0x12, 0x80, 0x82}), {FrameFault::kEscape}},
      {"raw byte 0x85 in the data", Bytes({0x81, 0x12, 0x85, 0xE6, 0x82}), {FrameFault::kEscape}},
      {"a start inside a frame cuts it", Bytes({0x81, 0x12, 0x01, 0x81, 0x10, 0xED, 0x82}),
       {FrameFault::kCut, FrameFault::kNone}},
      {"a start right after a start", Bytes({0x81, 0x81, 0x10, 0xED, 0x82}), {FrameFault::kCut, FrameFault::kNone}},
      {"more data than a block", Frame(0x12, std::vector<uint8_t>(1025, 0x11)), {FrameFault::kTooLong}},
  };
  for (const Case& c : cases) {
    std::vector<ParsedFrame> frames = Parse(c.bytes);
    // The loop below indexes `faults` by frame, so the sizes must match before it runs.
    ASSERT_EQ(frames.size(), c.faults.size()) << c.name;
    for (size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(frames[i].fault, c.faults[i]) << c.name << ": " << sim::pmc::fault_name(frames[i].fault);
  }
}

TEST(FrameParserTest, GoodFramesCarryTheirCommandAndUnescapedData) {
  std::vector<uint8_t> block(1024);
  // The values run through 0 to 255 four times, so the block includes the start, end and escape
  // bytes as data. At 1024 bytes it is also the longest data accepted.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  std::vector<ParsedFrame> frames =
      Parse(Bytes({0x81, 0x12, 0x80, 0x01, 0x01, 0x69, 0x82}) + Frame(0x13, block) + Frame(0x20));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].command, 0x12);
  // The escape pair 0x80 0x01 becomes 0x81, and the 0x01 after it stands for itself.
  EXPECT_EQ(frames[0].data, (std::vector<uint8_t>{0x81, 0x01}));
  EXPECT_EQ(frames[1].command, 0x13);
  EXPECT_EQ(frames[1].data, block);
  EXPECT_EQ(frames[2].command, 0x20);
  EXPECT_TRUE(frames[2].data.empty());
}

TEST(FrameParserTest, ResetDropsAFrameInProgress) {
  FrameParser parser;
  for (int b : {0x81, 0x12, 0x01}) EXPECT_FALSE(parser.feed(static_cast<uint8_t>(b)));
  EXPECT_TRUE(parser.in_frame());
  parser.reset();
  EXPECT_FALSE(parser.in_frame());
  // The rest of the broken frame is skipped up to the next start.
  std::optional<ParsedFrame> frame;
  // `frame` is overwritten at each byte, so it ends up with the result of the last one, the end
  // byte of the new frame.
  for (char c : Bytes({0x69, 0x82}) + Frame(0x10)) frame = parser.feed(static_cast<uint8_t>(c));
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->good());
  EXPECT_EQ(frame->command, 0x10);
}

}  // namespace
