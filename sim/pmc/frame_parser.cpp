/*
 * Decodes a byte stream into frames with a small state machine that feed() advances one byte at a
 * time. Decoded bytes collect in body_, and the first problem is usually just noted in fault_
 * while reading goes on, so the parser stays in step until an end or start byte. finish() then
 * judges the checksum, hands the frame out and returns the machine to idle.
 */
#include "frame_parser.h"

#include "pmc_wire.h"

namespace sim::pmc {
namespace {

constexpr size_t kMaxBody = kBlockBytes + 1;  // a block and its checksum
constexpr uint8_t kEscapedOffsetMax = kEscapedLast - kEscapedFirst;

}  // namespace

const char* fault_name(FrameFault fault) {
  switch (fault) {
    case FrameFault::kNone: return "good";
    case FrameFault::kChecksum: return "wrong checksum";
    case FrameFault::kEscape: return "bad escaping";
    case FrameFault::kTooLong: return "too long";
    case FrameFault::kCut: return "cut short";
    case FrameFault::kEmpty: return "no checksum";
  }
  return "?";
}

// take() never grows body_ past this size and clear() keeps the capacity, so no later byte causes
// a reallocation.
FrameParser::FrameParser() { body_.reserve(kMaxBody); }

void FrameParser::reset() {
  state_ = State::kIdle;
  body_.clear();
  fault_ = FrameFault::kNone;
}

void FrameParser::begin() {
  reset();
  state_ = State::kCommand;
}

// Bytes beyond the limit are dropped, but the frame stays open until its end byte.
void FrameParser::take(uint8_t value) {
  if (body_.size() == kMaxBody) {
    if (fault_ == FrameFault::kNone) fault_ = FrameFault::kTooLong;
    return;
  }
  body_.push_back(value);
}

ParsedFrame FrameParser::finish(FrameFault fault) {
  ParsedFrame frame;
  frame.command = command_;
  // A fault noted while reading takes precedence over the one the caller passes.
  frame.fault = fault_ != FrameFault::kNone ? fault_ : fault;
  if (frame.fault == FrameFault::kNone) {
    if (body_.empty()) {
      frame.fault = FrameFault::kEmpty;
    } else {
      // body_ includes the checksum, so a good frame sums to 0: if the other bytes give 0x35, the
      // checksum must be 0xCB.
      uint8_t sum = static_cast<uint8_t>(kFrameStart + command_ + kFrameEnd);
      for (uint8_t b : body_) sum = static_cast<uint8_t>(sum + b);
      if (sum != 0) frame.fault = FrameFault::kChecksum;
    }
  }
  // A good frame has at least the checksum in body_, so end() - 1 is valid; a faulty one carries
  // no data.
  if (frame.good()) frame.data.assign(body_.begin(), body_.end() - 1);
  reset();
  return frame;
}

std::optional<ParsedFrame> FrameParser::feed(uint8_t byte) {
  switch (state_) {
    case State::kIdle:
      if (byte == kFrameStart) begin();
      return std::nullopt;
    case State::kCommand:
      if (byte == kFrameStart) {
        begin();
        return ParsedFrame{0, {}, FrameFault::kCut};
      }
      if (byte == kFrameEnd) return finish(FrameFault::kEmpty);
      command_ = byte;
      state_ = State::kBody;
      return std::nullopt;
    case State::kBody:
    case State::kEscaped:
      break;
  }
  // Tested before the escape state, so a start byte resynchronises even right after an escape.
  // begin() must follow finish(), which leaves the parser idle.
  if (byte == kFrameStart) {
    ParsedFrame cut = finish(FrameFault::kCut);
    begin();
    return cut;
  }
  if (byte == kFrameEnd) {
    if (state_ == State::kEscaped) fault_ = FrameFault::kEscape;
    return finish(FrameFault::kNone);
  }
  if (state_ == State::kEscaped) {
    state_ = State::kBody;
    if (byte <= kEscapedOffsetMax)
      take(static_cast<uint8_t>(byte + kEscapedFirst));
    else if (fault_ == FrameFault::kNone)
      fault_ = FrameFault::kEscape;
    return std::nullopt;
  }
  if (byte == kFrameEscape) {
    state_ = State::kEscaped;
  } else if (byte >= kEscapedFirst && byte <= kEscapedLast) {
    if (fault_ == FrameFault::kNone) fault_ = FrameFault::kEscape;
  } else {
    take(byte);
  }
  return std::nullopt;
}

}  // namespace sim::pmc
