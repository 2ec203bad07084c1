// What the simulated PMC hears and says on its line. Written from the wire description on
// its own, apart from the downloader's code, so that the two check each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sim::pmc {

constexpr unsigned kApplicationBaud = 9600;
constexpr unsigned kDownloadBaud = 115200;
constexpr double kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

// Application mode listens for this sentence and then enters download mode.
constexpr std::string_view kModeSwitchSentence = "$KXMT,9*07\r\n";

constexpr uint8_t kFrameStart = 0x81;
constexpr uint8_t kFrameEnd = 0x82;
constexpr uint8_t kFrameEscape = 0x80;
constexpr uint8_t kEscapedFirst = 0x80;  // 0x80..0x8F travel escaped as 0x80, byte - 0x80
constexpr uint8_t kEscapedLast = 0x8F;

constexpr uint8_t kCmdSync = 0x10;
constexpr uint8_t kCmdData = 0x12;
constexpr uint8_t kCmdDataLast = 0x13;
constexpr uint8_t kCmdGetVersion = 0x14;
constexpr uint8_t kCmdReboot = 0x20;

constexpr char kAck = 'A';
constexpr char kNak = 'N';  // an image whose header does not match its data

constexpr size_t kBlockBytes = 1024;
constexpr size_t kVersionBytes = 8;

// The image header fields the downloader fills in.
constexpr size_t kHeaderSizeOffset = 8;
constexpr size_t kHeaderCrcOffset = 12;
constexpr size_t kHeaderBytes = 32;  // the CRC-32 covers the image from here on

// Platform milliseconds one byte takes on a line at `baud`.
constexpr double byte_ms(unsigned baud) { return 1000.0 * kBitsPerByte / baud; }

}  // namespace sim::pmc
