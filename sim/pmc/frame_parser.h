// Frames off the line, byte by byte: the start byte, the command, the escaped data and
// checksum, the end byte. Bytes between frames are skipped; a start byte inside a frame
// cuts it short and begins the next one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim::pmc {

enum class FrameFault {
  kNone,
  kChecksum,  // start, command, data, checksum and end do not add up to 0 modulo 256
  kEscape,    // an escape not followed by 0x00..0x0F, or a raw byte 0x83..0x8F
  kTooLong,   // more data than a block
  kCut,       // a start byte before the end byte
  kEmpty,     // no checksum byte
};

const char* fault_name(FrameFault fault);

struct ParsedFrame {
  uint8_t command = 0;
  std::vector<uint8_t> data;  // unescaped, without the checksum
  FrameFault fault = FrameFault::kNone;

  bool good() const { return fault == FrameFault::kNone; }
};

class FrameParser {
 public:
  FrameParser();
  // A frame when `byte` ended one (good or not).
  std::optional<ParsedFrame> feed(uint8_t byte);
  // Forgets a frame in progress.
  void reset();
  bool in_frame() const { return state_ != State::kIdle; }

 private:
  enum class State { kIdle, kCommand, kBody, kEscaped };

  void begin();
  void take(uint8_t value);
  ParsedFrame finish(FrameFault fault);

  State state_ = State::kIdle;
  uint8_t command_ = 0;
  // Data and checksum as decoded; the checksum is the last byte.
  std::vector<uint8_t> body_;
  FrameFault fault_ = FrameFault::kNone;
};

}  // namespace sim::pmc
