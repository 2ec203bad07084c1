// Frames as the downloader builds them: bytes, lengths and the debug lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pmc_protocol.h"
#include "platform/sys/debug_log.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Built {
  Bytes frame;
  std::vector<std::string> lines;
};

Built Build(BYTE command, const Bytes& data) {
  Built built;
  // The subscriber holds a reference to the local result, so it must be removed before the
  // function returns. Only lines logged while the frame is built are collected.
  int id = plat::debug_log::subscribe([&](const std::string& line) { built.lines.push_back(line); });
  ControllerFrame frame;
  DWORD n = PmcProtocol::BuildFrame(command, data.data(), static_cast<DWORD>(data.size()), &frame);
  plat::debug_log::unsubscribe(id);
  EXPECT_EQ(n, frame.length);
  built.frame.assign(frame.bytes, frame.bytes + n);
  return built;
}

TEST(BuildFrameTest, EscapesAndChecksumsAsTheRuleSays) {
  struct Case {
    const char* name;
    BYTE command;
    Bytes data;
    Bytes frame;
    std::vector<std::string> lines;
  };
  // Unescaped, each whole frame adds up to 0 modulo 256, markers included: for sync, 0x81 + 0x10 +
  // 0xED + 0x82 = 0x200. An escaped byte becomes 0x80 followed by its low four bits, so a checksum
  // of 0x8F goes out as 0x80 0x0F and adds the "HCC" line.
  const Case cases[] = {
      {"escaped data byte", CMD_DATA, {0x81, 0x01}, {0x81, 0x12, 0x80, 0x01, 0x01, 0x69, 0x82},
       {"Checksum computed", "chksum : 0xffffff97(-105)"}},
      {"escaped checksum", CMD_DATA, {0x5C}, {0x81, 0x12, 0x5C, 0x80, 0x0F, 0x82},
       {"Checksum computed", "chksum : 0x71(113)", "HCC"}},
      {"sync", CMD_SYNC, {}, {0x81, 0x10, 0xED, 0x82}, {"Checksum computed", "chksum : 0x13(19)"}},
      {"version", CMD_GET_VERSION, {}, {0x81, 0x14, 0xE9, 0x82}, {"Checksum computed", "chksum : 0x17(23)"}},
      {"reboot", CMD_REBOOT, {}, {0x81, 0x20, 0xDD, 0x82}, {"Checksum computed", "chksum : 0x23(35)"}},
      {"sum of zero", CMD_DATA, {0xEB}, {0x81, 0x12, 0xEB, 0x00, 0x82}, {"Checksum computed", "chksum : 0(0)"}},
      {"every escaped value", CMD_DATA, {0x80, 0x8F, 0x82},
       {0x81, 0x12, 0x80, 0x00, 0x80, 0x0F, 0x80, 0x02, 0x5A, 0x82},
       {"Checksum computed", "chksum : 0xffffffa6(-90)"}},
  };
  for (const Case& c : cases) {
    Built b = Build(c.command, c.data);
    EXPECT_EQ(b.frame, c.frame) << c.name;
    EXPECT_EQ(b.lines, c.lines) << c.name;
  }
}

TEST(BuildFrameTest, FullBlockLengths) {
  // Every data byte escaped, and data that make the checksum 0x8B, escaped too.
  Bytes escaped(PMC_BLOCK_SIZE, 0x80);
  // With 0x80 throughout, the data would add 0 modulo 256 and leave the checksum at 0xEB,
  // unescaped. Six bytes raised by 15 and one by 6 add 0x60, which turns it into 0x8B.
  std::fill(escaped.begin(), escaped.begin() + 6, 0x8F);
  escaped[6] = 0x86;
  Built worst = Build(CMD_DATA, escaped);
  EXPECT_EQ(worst.lines.back(), "HCC");
  // Two markers, one command byte, 2 * 1024 data bytes and a checksum of two make 2053.
  EXPECT_EQ(worst.frame.size(), 2053u);
  EXPECT_EQ(worst.frame.size(), FRAME_MAX_LENGTH);
  EXPECT_EQ(worst.frame.front(), FRAME_START);
  EXPECT_EQ(worst.frame.back(), FRAME_END);
  // The markers may appear only at the two ends, or a receiver could not tell where a frame starts
  // or stops.
  for (size_t i = 1; i + 1 < worst.frame.size(); ++i) {
    EXPECT_NE(worst.frame[i], FRAME_START) << i;
    EXPECT_NE(worst.frame[i], FRAME_END) << i;
  }

  Built plain = Build(CMD_DATA_LAST, Bytes(PMC_BLOCK_SIZE, 0xFF));
  EXPECT_EQ(plain.frame.size(), 2u + PMC_BLOCK_SIZE + 2u);  // sums to 0x15: checksum 0xEB, unescaped
}

TEST(BuildFrameTest, RefusesMoreThanABlock) {
  Bytes data(PMC_BLOCK_SIZE + 1, 0x11);
  ControllerFrame frame;
  EXPECT_EQ(PmcProtocol::BuildFrame(CMD_DATA, data.data(), static_cast<DWORD>(data.size()), &frame), 0u);
  EXPECT_EQ(frame.length, 0u);
  // Null data is refused only together with a length above zero; commands without data, such as
  // sync, are built with length 0.
  EXPECT_EQ(PmcProtocol::BuildFrame(CMD_DATA, nullptr, 4, &frame), 0u);
  EXPECT_EQ(PmcProtocol::BuildFrame(CMD_SYNC, nullptr, 0, nullptr), 0u);
}

}  // namespace
